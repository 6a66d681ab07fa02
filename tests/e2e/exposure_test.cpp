// How the sprite exposes the cloud. Drawn additively, thousands of sprites
// pile up wherever the cloud is dense; a sprite that puts too much light on
// the screen burns the start-up view into one flat white mass, while one that
// puts too little lets the cloud vanish. The start-up view is judged at two
// moments of flow (not of wall time: on a slow machine the flow lags, see
// FlowClock), by the share of the window that is lit and the share of the lit
// pixels that is pure white.
#include "tests/e2e/harness/flow_clock.h"
#include "tests/e2e/harness/program_fixture.h"

#include <chrono>
#include <sstream>

namespace e2e {
namespace {

struct Moment {
    double flow_seconds;
    double most_white_of_lit;  // share of the lit pixels that may be pure white
    double least_lit;          // share of the window that must be lit
};

// The least lit shares are seven tenths of what a soft white disc (white at
// the centre, fading to black at its rim, filling the image) lights at the
// same moments, 7.2% of the window at 2 s and 5.9% at 10 s: the cloud must
// stay about as visible as that disc made it, without its white-out (83% and
// 75% of its lit pixels pure white).
constexpr Moment MOMENTS[] = {
    {2.0, 0.20, 0.051},
    {10.0, 0.10, 0.042},
};

class SpriteExposure : public ProgramTest {
protected:
    // Reads the caption every few milliseconds until the field has flowed
    // `seconds`; false when the time runs out or the window goes.
    bool wait_for_flow(double seconds)
    {
        return poll_until(
            [&] {
                const std::optional<std::string> text = caption();
                if (!text) {
                    return false;
                }
                const double now = elapsed();
                clock_.observe(*text, now);
                return clock_.flow_time(now) >= seconds;
            },
            Millis(90000), Millis(5));
    }

private:
    double elapsed() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

    FlowClock clock_;
    Clock::time_point start_ = Clock::now();
};

TEST_F(SpriteExposure, StartUpViewIsLitWithoutBurningOutToWhite)
{
    launch();
    for (const Moment& moment : MOMENTS) {
        std::ostringstream when;
        when << moment.flow_seconds << " s of flow";
        SCOPED_TRACE(when.str());
        ASSERT_TRUE(wait_for_flow(moment.flow_seconds)) << "the flow did not get there";
        const std::optional<Image> image = capture("start_up_view_" + std::to_string(int(moment.flow_seconds)) + "s");
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, 800);
        ASSERT_EQ(image->height, 500);
        const Exposure exposure = measure_exposure(*image);
        EXPECT_LE(exposure.white_share_of_lit, moment.most_white_of_lit) << "the cloud burns out to white";
        EXPECT_GE(exposure.lit_share, moment.least_lit) << "the cloud fades away";
    }
}

}  // namespace
}  // namespace e2e
