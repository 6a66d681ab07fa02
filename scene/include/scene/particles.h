// The particle field: PARTICLE_COUNT points drifting along a Lorenz flow
// (sigma 7, rho 30, beta 1). Field coordinates are one tenth of world units.
#pragma once

#include "geometry/geometry.h"

struct Colour {
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

// Six floats: the place in field coordinates, then the colour handed to the
// GL (components 0.8 to 1.8, never clamped here).
struct Particle {
    Vec3f position;
    Colour colour;
};

constexpr int PARTICLE_COUNT = 5000;
extern Particle particles[PARTICLE_COUNT];

constexpr float LORENZ_SIGMA = 7.0f;
constexpr float LORENZ_RHO = 30.0f;
constexpr float LORENZ_BETA = 1.0f;
constexpr float FLOW_TIME_SCALE = 0.025f;  // flow time per second of frame time

// Field coordinates are a tenth of world units: the drawing and the ride
// scale out of the field by FIELD_TO_WORLD, the ride into it by WORLD_TO_FIELD.
constexpr float FIELD_TO_WORLD = 10.0f;
constexpr double WORLD_TO_FIELD = 0.1;

// A fixed sequence of integers 0 to 32767, the same on every run.
int next_random_draw();

// Puts the sequence back to its first draw, where every run starts.
void restart_random_draws();

// Seeds every particle: position in [-5, 5]^3, colour components in [0.8, 1.8].
void init_particles();

// The value one draw (0 to 32767) seeds: a position coordinate in [-5, 5]
// and a colour component in [0.8, 1.8].
float seed_coordinate(int draw);
float seed_colour(int draw);

// The flow's rate of change at p. The result lives in one shared static
// object that every call overwrites; read it before the next call.
inline const Vec3f& lorenz_velocity(const Vec3f& p)
{
    static Vec3f rate;
    rate.x = static_cast<float>((static_cast<double>(p.y) - p.x) * LORENZ_SIGMA);
    rate.y = static_cast<float>((static_cast<double>(LORENZ_RHO) * p.x - p.y) -
                                static_cast<double>(p.x) * p.z);
    rate.z = static_cast<float>(static_cast<double>(p.y) * p.x -
                                static_cast<double>(LORENZ_BETA) * p.z);
    return rate;
}

// Advances p in place by one step of frame_dt.
void lorenz_step(Vec3f& p);

// Advances every particle by one step of frame_dt.
void step_particles();
