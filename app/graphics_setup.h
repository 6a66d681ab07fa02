// GL set-up for a fresh context: the point-parameter extension, the sprite
// texture and the default state. Runs at start-up and after every resize.
#pragma once

#include "app/frame_state.h"  // particle_texture and the entry points set here

void init_graphics(int argc, char** argv);
void delete_particle_texture();

// Looks both point-parameter entry points up by name for the current
// context and stores them in glPointParameterfARB and glPointParameterfvARB.
// True when both were found.
bool bind_point_parameter_entry_points();
