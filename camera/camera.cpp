// PLACEHOLDER: to be replaced by the real implementation.
#include "camera/camera.h"
#include "scene/scene_drawing.h"
#include <GL/gl.h>
Vec3 camera_position(19.5203, 16.5588, 268.969);
Quaternion camera_orientation(0.297366, 0.25144, 0.208243, 0.89721);
Vec3 camera_velocity(0.0, 0.0, 0.0);
float rotation_speed = 1.5707964f;
float field_of_view = 1.5707964f;
float near_plane = 0.1f;
float far_plane = 10000.0f;
void draw_frame() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); draw_scene(); }
void reshape(int width, int height) { glViewport(0, 0, width, height); }
