// The state the frame loop shares between the subsystems: the time step,
// the keyboard flags, the sprite texture and the two point-parameter entry
// points. Each has its one writer in the application shell (the frame
// timing, the main loop, the graphics set-up) and is read by the camera and
// the scene. They are defined in this leaf library, which depends on nothing,
// so that the readers link without the shell above them.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL_types.h>

extern double frame_dt;  // clamped duration of the previous frame, seconds (set by the frame timing)
extern Uint8* key_state;  // SDL's key flags, indexed by key symbol (fetched by the main loop)

// Set by init_graphics.
extern GLuint particle_texture;  // all ones before the first set-up; 0 if the image failed
extern PFNGLPOINTPARAMETERFARBPROC glPointParameterfARB;
extern PFNGLPOINTPARAMETERFVARBPROC glPointParameterfvARB;
