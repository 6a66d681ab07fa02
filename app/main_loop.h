// Start-up, the event loop and the frame sequence.
#pragma once

#include <SDL.h>

extern SDL_Surface* screen;  // surface of the current video mode
extern Uint8* key_state;     // SDL's key flags, indexed by key symbol

void init_application(int argc, char** argv);
void run_main_loop();
