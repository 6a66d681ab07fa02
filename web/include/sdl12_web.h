// Declarations of SDL 1.2 that emscripten's SDL implements but whose headers
// (taken from a later SDL) leave out. Included ahead of every source of the
// web build.
#pragma once

#ifdef __cplusplus
#include <SDL.h>
extern "C" {
#endif

// SDL 1.2: the keyboard flags, indexed by key symbol.
Uint8* SDL_GetKeyState(int* numkeys);

#ifdef __cplusplus
}
#endif
