// GL set-up for a fresh context: the point-parameter extension, the sprite
// texture and the default state. Runs at start-up and after every resize.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

extern GLuint particle_texture;  // all ones before the first set-up; 0 if the image failed
extern PFNGLPOINTPARAMETERFARBPROC glPointParameterfARB;
extern PFNGLPOINTPARAMETERFVARBPROC glPointParameterfvARB;

void init_graphics(int argc, char** argv);
void delete_particle_texture();
