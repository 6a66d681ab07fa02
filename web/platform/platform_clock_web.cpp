// The clock's platform services in a browser. The page's high-resolution
// time (performance.now, milliseconds with a fractional part) stands in for
// both the tick and the cycle counter; the calibration then measures its
// rate as it does the time-stamp counter's.
#include "clock/platform_clock.h"

#include <emscripten.h>

#include <cmath>

namespace {

constexpr double NANOSECONDS_PER_MILLISECOND = 1.0e6;

}  // namespace

std::uint64_t platform_tick_ms()
{
    // The page's time starts at 0 when it loads: one millisecond of offset
    // keeps the tick from ever reading as "calibration never begun".
    return static_cast<std::uint64_t>(std::floor(emscripten_get_now())) + 1;
}

void platform_sleep_ms(unsigned milliseconds)
{
    // Gives the thread back to the browser for the time (the program is
    // built with Asyncify, so the call returns here afterwards).
    emscripten_sleep(milliseconds);
}

std::uint64_t platform_cycle_counter()
{
    return static_cast<std::uint64_t>(emscripten_get_now() * NANOSECONDS_PER_MILLISECOND);
}
