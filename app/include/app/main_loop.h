// Start-up, the event loop and the frame sequence.
#pragma once

#include "frame/frame_state.h"  // key_state, fetched here

#include <SDL.h>

extern SDL_Surface* screen;  // surface of the current video mode

void init_application(int argc, char** argv);
void run_main_loop();
