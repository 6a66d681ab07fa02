// The picture check waits for flow time read off the caption and judges
// pictures by their lit and pure-white shares; if either reading were wrong
// the check would pass or fail for the wrong reason, so both are tried here
// on known captions and small pictures.
#include "tests/e2e/harness/flow_clock.h"
#include "tests/e2e/harness/image.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace e2e {
namespace {

std::string caption(const std::string& average, const std::string& maximal, const std::string& minimal)
{
    return "Fly. Program info : average fps=" + average + "\t; maximal fps=" + maximal + "\t; minimal fps=" +
           minimal + ";";
}

struct Reading {
    double seconds;
    std::string text;
};

struct FlowCase {
    const char* name;
    std::vector<Reading> readings;
    double asked_at;
    double expected;
};

void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

class FlowTime : public ::testing::TestWithParam<FlowCase> {};

TEST_P(FlowTime, FollowsTheCaptions)
{
    FlowClock clock;
    for (const Reading& reading : GetParam().readings) {
        clock.observe(reading.text, reading.seconds);
    }
    EXPECT_NEAR(clock.flow_time(GetParam().asked_at), GetParam().expected, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Captions, FlowTime,
    ::testing::Values(
        FlowCase{"NothingBeforeTheStatisticsCaption", {{0.0, "SDL window"}, {3.0, "SDL window"}}, 3.0, 0.0},
        // The first statistics caption starts the clock; until the caption
        // changes again at most one step can have been gained.
        FlowCase{"AtMostOneStepPastTheLastChange", {{1.0, "SDL window"}, {2.0, caption("1e-05", "inf", "0.8")}}, 7.0,
                 0.1},
        FlowCase{"JustAfterTheStart", {{2.0, caption("1e-05", "inf", "0.8")}}, 2.04, 0.04},
        // Ten frames a second or more: flow keeps pace with the wall clock.
        FlowCase{"FastFramesKeepPace",
                 {{1.0, caption("1e-05", "inf", "0.8")},
                  {1.11, caption("45.45", "50", "40")},
                  {1.22, caption("27.27", "33.33", "20")},
                  {1.33, caption("18.18", "20", "15")}},
                 1.33, 0.33},
        // Two frames a second: every frame ends a window, each gains a tenth.
        FlowCase{"SlowFramesGainATenthEach",
                 {{1.0, caption("1e-05", "inf", "0.8")},
                  {1.5, caption("2", "2", "2")},
                  {2.0, caption("2.004", "2.004", "2.004")},
                  {2.5, caption("1.996", "1.996", "1.996")}},
                 2.5, 0.3},
        // A window of short frames ended by one of 0.25 s: all but 0.15 s counts.
        FlowCase{"OneLongFrameEndsAWindow",
                 {{1.0, caption("1e-05", "inf", "0.8")}, {1.4, caption("10", "20", "4")}}, 1.4, 0.25},
        // The same text read again is the same window, not a new one.
        FlowCase{"ARepeatedTextIsNoNewWindow",
                 {{1.0, caption("1e-05", "inf", "0.8")},
                  {1.5, caption("2", "2", "2")},
                  {1.7, caption("2", "2", "2")},
                  {1.9, caption("2", "2", "2")}},
                 1.9, 0.2},
        // Texts that are not the statistics caption change nothing once started.
        FlowCase{"OtherTextsAreIgnored",
                 {{1.0, caption("1e-05", "inf", "0.8")}, {1.5, "SDL window"}, {1.6, caption("20", "25", "16.67")}},
                 1.6, 0.6}),
    [](const ::testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

TEST(FlowClockStart, StartsOnTheFirstStatisticsCaption)
{
    FlowClock clock;
    clock.observe("SDL window", 1.0);
    EXPECT_FALSE(clock.started());
    clock.observe(caption("1e-05", "inf", "0.8"), 1.5);
    EXPECT_TRUE(clock.started());
}

Image picture(const std::vector<Rgb>& pixels)
{
    Image image(static_cast<int>(pixels.size()), 1);
    image.pixels = pixels;
    return image;
}

struct ExposureCase {
    const char* name;
    std::vector<Rgb> pixels;
    double lit_share;
    double white_share_of_lit;
};

void PrintTo(const ExposureCase& c, std::ostream* os) { *os << c.name; }

class ExposureFigures : public ::testing::TestWithParam<ExposureCase> {};

TEST_P(ExposureFigures, CountLitAndPureWhitePixels)
{
    const Exposure exposure = measure_exposure(picture(GetParam().pixels));
    EXPECT_DOUBLE_EQ(exposure.lit_share, GetParam().lit_share);
    EXPECT_DOUBLE_EQ(exposure.white_share_of_lit, GetParam().white_share_of_lit);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, ExposureFigures,
    ::testing::Values(
        ExposureCase{"AllBlack", {{0, 0, 0}, {0, 0, 0}}, 0.0, 0.0},
        // Lit goes by the grey level, the mean of the channels: a dim red
        // pixel with one bright channel is not lit.
        ExposureCase{"GreyLevelDecides", {{10, 10, 10}, {9, 10, 10}, {29, 0, 0}, {30, 0, 0}}, 0.5, 0.0},
        // Pure white needs every channel at 248 or more.
        ExposureCase{"PureWhiteNeedsEveryChannel",
                     {{248, 248, 248}, {255, 255, 247}, {247, 255, 255}, {255, 255, 255}},
                     1.0,
                     0.5},
        // The white share is of the lit pixels, not of the whole picture.
        ExposureCase{"WhiteShareIsOfTheLitPixels", {{255, 255, 255}, {100, 120, 140}, {0, 0, 0}, {0, 0, 0}}, 0.5,
                     0.5}),
    [](const ::testing::TestParamInfo<ExposureCase>& info) { return std::string(info.param.name); });

TEST(ExposureFiguresOfNothing, AnEmptyPictureHasNoShares)
{
    const Exposure exposure = measure_exposure(Image{});
    EXPECT_EQ(exposure.lit_share, 0.0);
    EXPECT_EQ(exposure.white_share_of_lit, 0.0);
}

}  // namespace
}  // namespace e2e
