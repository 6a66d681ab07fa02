#include "camera/camera.h"

#include "frame/frame_state.h"
#include "scene/particles.h"

#include <SDL_keysym.h>

#include <iostream>

namespace {

const Vec3 CAMERA_X_AXIS(1.0, 0.0, 0.0);
const Vec3 CAMERA_Y_AXIS(0.0, 1.0, 0.0);
const Vec3 CAMERA_Z_AXIS(0.0, 0.0, 1.0);

bool held(SDLKey key)
{
    return key_state[key] != 0;
}

bool any_held(SDLKey a, SDLKey b)
{
    return held(a) || held(b);
}

bool any_held(SDLKey a, SDLKey b, SDLKey c)
{
    return held(a) || held(b) || held(c);
}

// The turn goes on the right of the product so that the camera turns about
// its own axis; renormalising keeps the rounding of many turns from
// stretching the orientation.
void turn(const Vec3& axis, double angle)
{
    camera_orientation = normalized(camera_orientation * Quaternion(axis, angle));
}

void thrust_forward()
{
    // The camera looks along minus its local z axis, the third matrix column.
    const double k = -(THRUST_ACCELERATION * frame_dt);
    const Matrix3 r = to_matrix(camera_orientation);
    camera_velocity.x = camera_velocity.x + k * r.m[2];
    camera_velocity.y = camera_velocity.y + k * r.m[5];
    camera_velocity.z = camera_velocity.z + k * r.m[8];
}

void thrust_backward()
{
    camera_velocity =
        camera_velocity +
        to_matrix(camera_orientation) * Vec3(0.0, 0.0, THRUST_ACCELERATION * frame_dt);
}

void brake()
{
    shorten(camera_velocity, static_cast<float>(BRAKE_DECELERATION * frame_dt));
}

void print_pose()
{
    std::cout << camera_position << camera_orientation;
}

// Moves the camera as a particle at its place would move this frame: into
// the field's coordinates and back out at the scale the particles are drawn with.
void ride_flow()
{
    Vec3f p(static_cast<float>(WORLD_TO_FIELD * camera_position.x),
            static_cast<float>(WORLD_TO_FIELD * camera_position.y),
            static_cast<float>(WORLD_TO_FIELD * camera_position.z));
    lorenz_step(p);
    const double scale = FIELD_TO_WORLD;
    camera_position = Vec3(scale * p.x, scale * p.y, scale * p.z);
}

}  // namespace

void process_controls()
{
    const double angle = rotation_speed * frame_dt;

    // Every binding is looked at in turn and all held ones act, each on the
    // state the earlier ones left.
    if (held(SDLK_UP)) {
        turn(CAMERA_X_AXIS, -angle);
    }
    if (held(SDLK_DOWN)) {
        turn(CAMERA_X_AXIS, angle);
    }
    if (held(SDLK_LEFT)) {
        turn(CAMERA_Y_AXIS, angle);
    }
    if (held(SDLK_RIGHT)) {
        turn(CAMERA_Y_AXIS, -angle);
    }
    if (any_held(SDLK_END, SDLK_KP1, SDLK_d)) {
        turn(CAMERA_Z_AXIS, angle);
    }
    if (any_held(SDLK_PAGEDOWN, SDLK_KP3, SDLK_f)) {
        turn(CAMERA_Z_AXIS, -angle);
    }
    if (any_held(SDLK_KP_PLUS, SDLK_a)) {
        thrust_forward();
    }
    if (any_held(SDLK_KP_MINUS, SDLK_s)) {
        thrust_backward();
    }
    if (held(SDLK_SPACE)) {
        brake();
    }
    if (held(SDLK_c)) {
        print_pose();
    }
    if (held(SDLK_RETURN)) {
        ride_flow();
    }

    camera_position = camera_position + camera_velocity * frame_dt;
    step_particles();
}
