// Puts the frame timing back where the program starts it, so that a test
// (or a repeated run of one) begins with a fresh statistics window and a
// caption long overdue. The start values themselves are pinned by
// FrameTimingStart in frame_timing_test.cpp.
#pragma once

#include "app/frame_statistics.h"

inline void restart_frame_statistics()
{
    frame_dt = 0.0;
    previous_time = 0.0;
    frame_count = 0;
    longest_frame = 0.0f;
    shortest_frame = 0.0f;
    last_caption_time = -100000.0;
}
