// How far the particle field has flowed, read off the program's caption.
//
// The program integrates the flow with each frame's measured duration, but
// cuts a frame longer than a tenth of a second down to a tenth. While it
// draws ten or more frames a second the flow therefore keeps pace with the
// wall clock; on a slow or loaded machine it falls behind. A picture "at 2 s"
// means 2 s of flow, so the cases wait for flow time, not for wall time.
//
// Every caption covers the frames since the previous one and names the
// longest of them (its minimal frames per second). Only the frame that ends
// a caption's window can be longer than a tenth of a second (it always
// triggers a refresh), so the flow gained over a window is the window's
// length less whatever its longest frame lasted beyond a tenth.
#pragma once

#include <string>

namespace e2e {

class FlowClock {
public:
    // The longest step the program integrates in one frame.
    static constexpr double MAX_STEP = 0.1;

    // Feeds one reading of the caption, taken at `seconds` (any steady
    // clock, readings in order). Texts that are not the statistics caption
    // are ignored; the first statistics caption starts the clock.
    void observe(const std::string& caption, double seconds);

    bool started() const { return started_; }
    // Estimated flow time at `seconds`, no earlier than the last reading:
    // what the windows seen so far gained, plus at most one step since the
    // caption last changed. 0 before the clock has started.
    double flow_time(double seconds) const;

private:
    bool started_ = false;
    std::string last_text_;
    double last_change_ = 0.0;
    double gained_ = 0.0;
};

}  // namespace e2e
