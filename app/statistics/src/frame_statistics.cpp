#include "app/frame_statistics.h"

#include <iomanip>
#include <sstream>
#include <string>

double previous_time;
std::int32_t frame_count;
float longest_frame;
float shortest_frame;
// Far enough in the past that the very first frame refreshes the caption.
double last_caption_time = -100000.0;

namespace {

// Chosen so that the first frame after a refresh replaces both.
constexpr float LONGEST_FRAME_RESET = -1.0f;
constexpr float SHORTEST_FRAME_RESET = 100000.0f;

constexpr int CAPTION_PRECISION = 4;
constexpr const char* CAPTION_NOTICE = "Lorenz particle flight. ";

}  // namespace

const char* end_frame_at(double now)
{
    // The statistics are kept in single precision; the step is the float
    // duration widened back, so a clamped step is 0.1f, not 0.1.
    const float duration = static_cast<float>(now - previous_time);
    previous_time = now;
    frame_dt = duration > MAX_FRAME_DT ? MAX_FRAME_DT : duration;

    ++frame_count;
    if (longest_frame < duration) {
        longest_frame = duration;
    }
    if (shortest_frame > duration) {
        shortest_frame = duration;
    }

    if (!(now - last_caption_time > CAPTION_INTERVAL)) {
        return nullptr;
    }

    // Built on the first refresh and reused: frames that do not refresh
    // neither format nor allocate. The precision set on it stays set.
    static std::ostringstream caption_stream;
    caption_stream.str(std::string());
    // The maximal rate comes from the shortest frame and the minimal rate
    // from the longest; a zero duration gives an infinite rate.
    caption_stream << CAPTION_NOTICE << "Program info : average fps=" << std::setprecision(CAPTION_PRECISION)
                   << frame_count / (now - last_caption_time) << "\t; maximal fps=" << 1.0 / shortest_frame
                   << "\t; minimal fps=" << 1.0 / longest_frame << ";";
    static std::string caption;
    caption = caption_stream.str();

    last_caption_time = now;
    frame_count = 0;
    longest_frame = LONGEST_FRAME_RESET;
    shortest_frame = SHORTEST_FRAME_RESET;
    return caption.c_str();
}
