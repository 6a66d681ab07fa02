// Per-frame timing: the integration step for the next frame and the
// frame-rate statistics shown in the window caption.
#pragma once

#include <string>

extern double frame_dt;  // clamped duration of the previous frame, seconds

constexpr float MAX_FRAME_DT = 0.1f;
constexpr double CAPTION_INTERVAL = 0.1;

// Call once per frame, right after the buffer swap.
void update_frame_timing();
