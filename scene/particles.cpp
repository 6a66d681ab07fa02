// PLACEHOLDER: to be replaced by the real implementation.
#include "scene/particles.h"
Particle particles[PARTICLE_COUNT];
int next_random_draw() { return 0; }
void init_particles() {}
void lorenz_step(Vec3f&) {}
void step_particles() {}
