// The viewer: pose globals, the per-frame view transform, the perspective
// projection for the drawable, and the keyboard flight controls.
//
// The pose, its maths and the controls are plain arithmetic; draw_frame and
// reshape (camera/camera_gl.h) hand the results to the GL.
#pragma once

#include "geometry/geometry.h"

#include <array>

// Pose. The camera's local axes in world coordinates are the columns of
// to_matrix(camera_orientation); it looks along local -z with local +y up.
extern Vec3 camera_position;          // world units
extern Quaternion camera_orientation;  // local frame -> world frame, not kept at unit length
extern Vec3 camera_velocity;          // world units per second

extern float rotation_speed;  // radians per second
extern float field_of_view;   // radians, across the drawable's diagonal
extern float near_plane;
extern float far_plane;

constexpr float THRUST_ACCELERATION = 10.0f;  // world units per second squared
constexpr float BRAKE_DECELERATION = 30.0f;   // world units per second squared

// The view transform of a pose, mapping world coordinates to eye
// coordinates: the sixteen values glLoadMatrixd takes, column by column.
// The rotation is the transpose of to_matrix(orientation) (the orientation
// used as it stands, unit length or not), the translation minus the rotated
// position.
using ViewMatrix = std::array<double, 16>;
ViewMatrix view_matrix(const Vec3& position, const Quaternion& orientation);

// Half-width and half-height of the frustum at the near plane for a drawable
// of the given size (both sides positive): the near rectangle keeps the
// drawable's aspect ratio and its half-diagonal is near_plane * sin(fov / 2).
struct FrustumExtents {
    float x = 0.0f, y = 0.0f;
};
FrustumExtents frustum_half_extents(int width, int height);

// One frame of flight: reads key_state, turns, thrusts, brakes, prints or
// rides, then moves the camera by its velocity and advances the particles.
void process_controls();
