// Per-frame timing: the integration step for the next frame and the
// frame-rate statistics shown in the window caption.
#pragma once

#include <cstdint>
#include <string>

extern double frame_dt;  // clamped duration of the previous frame, seconds

// Statistics of the frames since the last caption refresh. They belong to
// update_frame_timing; they are visible so that a statistics window can be
// set up directly.
extern double previous_time;      // clock reading at the end of the previous frame
extern std::int32_t frame_count;  // frames ended since the last refresh, the current one included
extern float longest_frame;       // longest unclamped duration since the last refresh (-1 after one)
extern float shortest_frame;      // shortest unclamped duration since the last refresh (100000 after one)
extern double last_caption_time;  // clock reading at the last refresh; starts far in the past

constexpr float MAX_FRAME_DT = 0.1f;
constexpr double CAPTION_INTERVAL = 0.1;

// Call once per frame, right after the buffer swap. Sets frame_dt to the
// duration of the frame that just ended, clamped to MAX_FRAME_DT, and
// rewrites the window caption once more than CAPTION_INTERVAL has passed
// since the last time.
void update_frame_timing();
