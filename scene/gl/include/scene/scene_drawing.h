// Drawing of the world: a white wire teapot at the origin, then every particle
// as a textured, additively blended, distance-attenuated point sprite.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// What the drawing binds and calls: the sprite texture and the two
// point-parameter entry points of the current context. The graphics set-up
// of the application shell writes them; the drawing only reads them.
extern GLuint particle_texture;  // all ones before the first set-up; 0 if the image failed
extern PFNGLPOINTPARAMETERFARBPROC glPointParameterfARB;
extern PFNGLPOINTPARAMETERFVARBPROC glPointParameterfvARB;

// Looks both point-parameter entry points up by name for the current
// context and stores them in glPointParameterfARB and glPointParameterfvARB.
// True when both were found.
bool bind_point_parameter_entry_points();

// The teapot comes from GLUT, which must have been initialised once before
// the first draw (the application shell does so at start-up).
void draw_scene();
void draw_particles();
void begin_point_sprites();
void end_point_sprites();
