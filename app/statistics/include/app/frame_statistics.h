// Frame statistics and the caption text: the arithmetic of the frame timing,
// fed with the clock reading at the end of each frame. No clock and no
// window here; update_frame_timing (app/frame_timing.h) joins them.
#pragma once

#include "frame/frame_state.h"

#include <cstdint>

// Statistics of the frames since the last caption refresh. They belong to
// end_frame_at; they are visible so that a statistics window can be set up
// directly.
extern double previous_time;      // clock reading at the end of the previous frame
extern std::int32_t frame_count;  // frames ended since the last refresh, the current one included
extern float longest_frame;       // longest unclamped duration since the last refresh (-1 after one)
extern float shortest_frame;      // shortest unclamped duration since the last refresh (100000 after one)
extern double last_caption_time;  // clock reading at the last refresh; starts far in the past

constexpr float MAX_FRAME_DT = 0.1f;
constexpr double CAPTION_INTERVAL = 0.1;

// Ends the frame at clock reading `now`: sets frame_dt to the frame's
// duration, clamped to MAX_FRAME_DT, and keeps the statistics. Once more
// than CAPTION_INTERVAL has passed since the last refresh, it starts a new
// statistics window and returns the caption text, which stays valid until
// the next refresh; otherwise it returns null.
const char* end_frame_at(double now);
