// Start-up, the event loop and the frame sequence.
#pragma once

#include "frame/frame_state.h"  // key_state, fetched here

#include <SDL.h>

extern SDL_Surface* screen;  // surface of the current video mode

void init_application(int argc, char** argv);
void run_main_loop();

// The teapot comes from GLUT, which must be initialised once before it draws
// and which needs an X display of its own to do so. Returns false when no
// display can be opened (the teapot could not be drawn); call it once, after
// the first video mode is set. GLUT never sees the program's own arguments:
// they must have no effect.
bool prepare_teapot();
