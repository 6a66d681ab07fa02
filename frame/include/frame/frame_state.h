// The state the frame loop shares between the subsystems: the time step and
// the keyboard flags. Each has its one writer in the application shell (the
// frame timing, the main loop) and is read by the camera and the scene. They
// are defined in this leaf library, which depends on nothing, so that the
// readers link without the shell above them.
#pragma once

#include <cstdint>

extern double frame_dt;  // clamped duration of the previous frame, seconds (set by the frame timing)

// SDL's key flags, indexed by SDL key symbol (fetched by the main loop with
// SDL_GetKeyState, whose Uint8 is this very type).
extern std::uint8_t* key_state;
