/*
 * Defines the frame state shared by the shell, the camera and the scene.
 */
#include "app/frame_state.h"

double frame_dt;
Uint8* key_state = nullptr;

GLuint particle_texture = 0xFFFFFFFFu;
PFNGLPOINTPARAMETERFARBPROC glPointParameterfARB = nullptr;
PFNGLPOINTPARAMETERFVARBPROC glPointParameterfvARB = nullptr;
