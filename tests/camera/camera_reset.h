// Puts the camera globals back to their start-up values around each test, so
// that tests can move the camera freely and run in any order.
#pragma once

#include "camera/camera.h"

#include <gtest/gtest.h>

struct CameraPose {
    Vec3 position;
    Quaternion orientation;
    Vec3 velocity;
};

// The pose the program starts with, read the first time this is called. The
// first call has to come before any test changes the globals: every test
// here calls it from its fixture's SetUp.
inline const CameraPose& startup_pose()
{
    static const CameraPose pose{camera_position, camera_orientation, camera_velocity};
    return pose;
}

inline void restore_pose(const CameraPose& pose)
{
    camera_position = pose.position;
    camera_orientation = pose.orientation;
    camera_velocity = pose.velocity;
}

class CameraReset {
public:
    CameraReset() { restore_pose(startup_pose()); }
    ~CameraReset() { restore_pose(startup_pose()); }
    CameraReset(const CameraReset&) = delete;
    CameraReset& operator=(const CameraReset&) = delete;
};
