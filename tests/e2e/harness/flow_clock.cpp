/*
 * Turns caption readings into flow time: observe credits each finished window with its length less
 * its longest frame's excess over MAX_STEP, and flow_time adds at most one step for the window
 * still open.
 */
#include "tests/e2e/harness/flow_clock.h"

#include "tests/e2e/harness/program_text.h"

#include <algorithm>
#include <cmath>

namespace e2e {

void FlowClock::observe(const std::string& caption, double seconds)
{
    if (started_ && caption == last_text_) {
        return;
    }
    const std::optional<StatisticsCaption> statistics = parse_statistics_caption(caption);
    if (!statistics) {
        return;
    }
    if (started_) {
        const double window = seconds - last_change_;
        // At a minimal 4 fps the longest frame is 0.25 s, 0.15 s past the step, so a 0.4 s window
        // gains 0.25 s; a minimal of 0 credits the whole window.
        const double longest = statistics->minimal > 0.0 ? 1.0 / statistics->minimal : 0.0;
        const double beyond_step = std::max(0.0, longest - MAX_STEP);
        gained_ += std::max(0.0, window - beyond_step);
    }
    started_ = true;
    last_text_ = caption;
    last_change_ = seconds;
}

double FlowClock::flow_time(double seconds) const
{
    if (!started_) {
        return 0.0;
    }
    return gained_ + std::clamp(seconds - last_change_, 0.0, MAX_STEP);
}

}  // namespace e2e
