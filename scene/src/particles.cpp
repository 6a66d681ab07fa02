#include "scene/particles.h"

#include "frame/frame_state.h"

Particle particles[PARTICLE_COUNT];

namespace {

// Seeding maps a draw of 0 to 32767 onto [0, 1] through this reciprocal.
constexpr double DRAW_SCALE = 1.0 / 32767.0;
constexpr float POSITION_SPAN = 10.0f;
constexpr float POSITION_OFFSET = 5.0f;
constexpr double COLOUR_OFFSET = 0.8;

// The state of the draw sequence. It is never seeded, so every run starts
// from the same cloud.
constexpr unsigned long FIRST_RANDOM_STATE = 1;
unsigned long random_state = FIRST_RANDOM_STATE;

}  // namespace

int next_random_draw()
{
    // The portable generator of the C standard: the same sequence on every
    // platform, whatever range its own rand() has.
    random_state = random_state * 1103515245ul + 12345ul;
    return static_cast<int>(static_cast<unsigned>(random_state / 65536) % 32768);
}

void restart_random_draws()
{
    random_state = FIRST_RANDOM_STATE;
}

float seed_coordinate(int draw)
{
    const double unit = draw * DRAW_SCALE;
    return static_cast<float>(unit * POSITION_SPAN - POSITION_OFFSET);
}

float seed_colour(int draw)
{
    const double unit = draw * DRAW_SCALE;
    return static_cast<float>(unit + COLOUR_OFFSET);
}

void init_particles()
{
    // Six draws per record in storage order: x, y, z, then r, g, b. The
    // statements are separate so that the order of the draws is fixed.
    for (Particle& particle : particles) {
        particle.position.x = seed_coordinate(next_random_draw());
        particle.position.y = seed_coordinate(next_random_draw());
        particle.position.z = seed_coordinate(next_random_draw());
        particle.colour.r = seed_colour(next_random_draw());
        particle.colour.g = seed_colour(next_random_draw());
        particle.colour.b = seed_colour(next_random_draw());
    }
}

void lorenz_step(Vec3f& p)
{
    const Vec3f& rate = lorenz_velocity(p);
    // x and y increments are rounded to float after each product; z keeps
    // both products in double. frame_dt enters unrounded.
    const float step_x = static_cast<float>(rate.x * frame_dt);
    const float increment_x = static_cast<float>(step_x * static_cast<double>(FLOW_TIME_SCALE));
    const float step_y = static_cast<float>(rate.y * frame_dt);
    const float increment_y = static_cast<float>(step_y * static_cast<double>(FLOW_TIME_SCALE));
    const double increment_z = (rate.z * frame_dt) * static_cast<double>(FLOW_TIME_SCALE);

    p.x = static_cast<float>(static_cast<double>(p.x) + increment_x);
    p.y = static_cast<float>(static_cast<double>(p.y) + increment_y);
    p.z = static_cast<float>(static_cast<double>(p.z) + increment_z);
}

void step_particles()
{
    for (Particle& particle : particles) {
        lorenz_step(particle.position);
    }
}
