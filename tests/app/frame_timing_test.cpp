// Frame statistics and the caption text: each frame ends at a chosen clock
// reading, and the caption is what end_frame_at hands out on a refresh.
#include "app/frame_statistics.h"
#include "tests/app/frame_statistics_start.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

namespace {

// The state as the program starts, before any test resets it.
struct StartState {
    double frame_dt = ::frame_dt;
    double previous_time = ::previous_time;
    std::int32_t frame_count = ::frame_count;
    float longest_frame = ::longest_frame;
    float shortest_frame = ::shortest_frame;
    double last_caption_time = ::last_caption_time;
};
const StartState start_state;

const std::string CAPTION_HEAD = "Lorenz particle flight. Program info : average fps=";
const char* const NO_REFRESH = "(no refresh)";

class FrameTimingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        restart_frame_statistics();
        caption_ = NO_REFRESH;
    }

    // Ends a frame at the given clock reading, keeping the caption it gives.
    void end_frame(double seconds)
    {
        const char* text = end_frame_at(seconds);
        caption_ = text != nullptr ? text : NO_REFRESH;
    }

    // The caption of the last frame that refreshed it, or NO_REFRESH.
    const std::string& caption() const { return caption_; }

    std::string caption_;

    static void expect_fresh_window(double refresh_time)
    {
        EXPECT_EQ(last_caption_time, refresh_time);
        EXPECT_EQ(frame_count, 0);
        EXPECT_EQ(longest_frame, -1.0f);
        EXPECT_EQ(shortest_frame, 100000.0f);
    }
};

// The first pass integrates with a step of 0, and the first frame finds the
// caption due whatever the clock reads.
TEST(FrameTimingStart, ZeroStepAndCaptionLongOverdue)
{
    EXPECT_EQ(start_state.frame_dt, 0.0);
    EXPECT_EQ(start_state.previous_time, 0.0);
    EXPECT_EQ(start_state.frame_count, 0);
    EXPECT_EQ(start_state.longest_frame, 0.0f);
    EXPECT_EQ(start_state.shortest_frame, 0.0f);
    EXPECT_EQ(start_state.last_caption_time, -100000.0);
}

// Precision 4 is already in force for the first number of the first caption.
// The caption stream keeps its precision for the life of the program, so
// this test comes first: it must see the program's first refresh.
TEST_F(FrameTimingTest, FirstFrameRefreshesAtOnceWithInfiniteMaximum)
{
    end_frame(1.25);

    EXPECT_EQ(caption(), CAPTION_HEAD + "1e-05\t; maximal fps=inf\t; minimal fps=0.8;");
    EXPECT_EQ(frame_dt, static_cast<double>(MAX_FRAME_DT));
    EXPECT_EQ(previous_time, 1.25);
    expect_fresh_window(1.25);
}

TEST_F(FrameTimingTest, WorkedExampleFiveFramesAfterARefresh)
{
    end_frame(5.0);
    expect_fresh_window(5.0);

    end_frame(5.02);
    // The first frame of a window replaces both extremes.
    EXPECT_EQ(longest_frame, 0.02f);
    EXPECT_EQ(shortest_frame, 0.02f);
    EXPECT_EQ(frame_dt, static_cast<double>(0.02f));

    struct Frame {
        double end;
        float duration;
    };
    for (const Frame& f : {Frame{5.045, 0.025f}, Frame{5.065, 0.02f}, Frame{5.085, 0.02f}}) {
        end_frame(f.end);
        EXPECT_EQ(frame_dt, static_cast<double>(f.duration)) << "frame ending at " << f.end;
        EXPECT_EQ(caption(), NO_REFRESH) << "refreshed at " << f.end;
    }
    EXPECT_EQ(frame_count, 4);
    EXPECT_EQ(longest_frame, 0.025f);
    EXPECT_EQ(shortest_frame, 0.02f);

    end_frame(5.11);
    EXPECT_EQ(caption(), CAPTION_HEAD + "45.45\t; maximal fps=50\t; minimal fps=40;");
    EXPECT_EQ(frame_dt, static_cast<double>(0.025f));
    EXPECT_EQ(previous_time, 5.11);
    expect_fresh_window(5.11);
}

// The clamp is applied to the step only; the statistics keep the real length.
TEST_F(FrameTimingTest, LongFrameIsClampedInTheStepButNotInTheStatistics)
{
    end_frame(5.0);
    end_frame(5.02);
    end_frame(5.27);

    EXPECT_EQ(frame_dt, 0.100000001490116119384765625);
    EXPECT_EQ(caption(), CAPTION_HEAD + "7.407\t; maximal fps=50\t; minimal fps=4;");
}

TEST_F(FrameTimingTest, StepIsTheDurationRoundedToFloatAndClampedInFloat)
{
    struct Case {
        double duration;
        double step;
    };
    const Case cases[] = {
        {0.05, static_cast<double>(0.05f)},
        // Just above 0.1 in double but 0.1f in float: not clamped, rounded.
        {0.1000000012, static_cast<double>(0.1f)},
        {0.25, static_cast<double>(MAX_FRAME_DT)},
        {1.25, static_cast<double>(MAX_FRAME_DT)},
        {0.0, 0.0},
        // No lower bound.
        {-0.03, static_cast<double>(-0.03f)},
    };
    for (const Case& c : cases) {
        previous_time = 0.0;
        end_frame(c.duration);
        EXPECT_EQ(frame_dt, c.step) << "duration " << c.duration;
    }
}

TEST_F(FrameTimingTest, ExactlyOneIntervalAfterARefreshDoesNotRefresh)
{
    end_frame(0.0);
    EXPECT_EQ(caption(), CAPTION_HEAD + "1e-05\t; maximal fps=inf\t; minimal fps=inf;");

    ASSERT_EQ(0.1 - 0.0, CAPTION_INTERVAL);
    end_frame(0.1);
    EXPECT_EQ(caption(), NO_REFRESH);
    EXPECT_EQ(last_caption_time, 0.0);
    EXPECT_EQ(frame_count, 1);

    end_frame(0.12);
    EXPECT_EQ(caption(), CAPTION_HEAD + "16.67\t; maximal fps=50\t; minimal fps=10;");
    expect_fresh_window(0.12);
}

TEST_F(FrameTimingTest, TheSmallestExcessOverOneIntervalRefreshes)
{
    end_frame(0.0);

    const double just_after = std::nextafter(CAPTION_INTERVAL, 1.0);
    end_frame(just_after);
    EXPECT_EQ(caption(), CAPTION_HEAD + "10\t; maximal fps=10\t; minimal fps=10;");
    expect_fresh_window(just_after);
}

TEST_F(FrameTimingTest, StalledClockGivesZeroStepAndInfiniteMaximum)
{
    end_frame(5.0);
    end_frame(5.05);
    end_frame(5.05);
    EXPECT_EQ(frame_dt, 0.0);
    EXPECT_EQ(shortest_frame, 0.0f);

    end_frame(5.2);
    EXPECT_EQ(caption(), CAPTION_HEAD + "15\t; maximal fps=inf\t; minimal fps=6.667;");
    EXPECT_EQ(frame_dt, static_cast<double>(MAX_FRAME_DT));
}

TEST_F(FrameTimingTest, BackwardClockGivesNegativeStepAndNegativeMaximum)
{
    end_frame(5.0);
    end_frame(4.99);
    EXPECT_EQ(frame_dt, static_cast<double>(-0.01f));

    end_frame(5.2);
    EXPECT_EQ(caption(), CAPTION_HEAD + "10\t; maximal fps=-100\t; minimal fps=4.762;");
}

}  // namespace
