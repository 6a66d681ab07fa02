// GL set-up for a fresh context: the point-parameter extension, the sprite
// texture and the default state. Runs at start-up and after every resize.
#pragma once

#include "scene/scene_drawing.h"  // particle_texture and the entry points set here

// The sprite image, read from the working folder by every init_graphics.
inline constexpr const char* SPRITE_IMAGE_FILE = "particle.bmp";

void init_graphics(int argc, char** argv);
void delete_particle_texture();
