// Emscripten's SDL headers keep the key symbols of SDL 1.2 in SDL_keycode.h,
// and SDL 1.2's own names where they differ (SDLK_KP1, ...) in SDL_compat.h.
#pragma once

#include <SDL_keyboard.h>
#include <SDL_compat.h>
