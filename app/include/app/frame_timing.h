// Per-frame timing: the integration step for the next frame and the
// frame-rate statistics shown in the window caption.
#pragma once

#include "app/frame_statistics.h"

// Call once per frame, right after the buffer swap: ends the frame at the
// clock's reading (end_frame_at) and, when that refreshes the statistics,
// writes the caption text to the window's title and icon title.
void update_frame_timing();
