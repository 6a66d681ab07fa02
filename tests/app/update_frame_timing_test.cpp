// update_frame_timing joins the clock, the statistics and the window: one
// clock reading per frame, and the caption text of a refresh as both the
// title and the icon title. This program defines clock_seconds itself, so
// each frame ends at a chosen time. SDL keeps the caption once its video is
// started, without a window (on its dummy driver, with no display).
#include "app/frame_timing.h"
#include "clock/clock.h"
#include "tests/app/frame_statistics_start.h"
#include "tests/support/environment.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

namespace {

double scripted_now = 0.0;
int clock_reads = 0;

}  // namespace

double clock_seconds()
{
    ++clock_reads;
    return scripted_now;
}

namespace {

struct Caption {
    std::string title;
    std::string icon_title;
};

Caption window_caption()
{
    char* title = nullptr;
    char* icon_title = nullptr;
    SDL_WM_GetCaption(&title, &icon_title);
    return {title != nullptr ? title : "(none)", icon_title != nullptr ? icon_title : "(none)"};
}

TEST(UpdateFrameTiming, ReadsTheClockOnceAndShowsEachRefreshInTheCaption)
{
    set_environment("SDL_VIDEODRIVER", "dummy");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    restart_frame_statistics();
    clock_reads = 0;
    const char* const before = "caption before the frames";
    SDL_WM_SetCaption(before, before);

    struct Frame {
        double end;
        bool refreshes;
        const char* caption;  // after the frame
    };
    const Frame frames[] = {
        {2.0, true, "Lorenz particle flight. Program info : average fps=1e-05\t; maximal fps=inf\t; minimal fps=0.5;"},
        {2.05, false, nullptr},
        {2.25, true, "Lorenz particle flight. Program info : average fps=8\t; maximal fps=20\t; minimal fps=5;"},
    };
    std::string expected = before;
    for (const Frame& frame : frames) {
        SCOPED_TRACE(frame.end);
        const int reads_before = clock_reads;
        scripted_now = frame.end;
        update_frame_timing();
        EXPECT_EQ(clock_reads, reads_before + 1) << "one clock reading per frame";
        EXPECT_EQ(previous_time, frame.end) << "the frame ended at the clock's reading";
        if (frame.refreshes) {
            expected = frame.caption;
        }
        const Caption caption = window_caption();
        EXPECT_EQ(caption.title, expected);
        EXPECT_EQ(caption.icon_title, expected);
    }
    SDL_Quit();
}

}  // namespace
