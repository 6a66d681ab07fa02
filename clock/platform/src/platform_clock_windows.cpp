// The clock's platform services on Windows: GetTickCount, Sleep and the
// time-stamp counter.
#include "clock/platform_clock.h"

#include <windows.h>

#include <intrin.h>

namespace {

// GetTickCount counts milliseconds since boot in 32 bits and wraps after
// 49.7 days. Widened here, wraps counted, so that a calibration across a
// wrap still measures forwards; one millisecond is added because a tick of
// zero means "calibration never begun".
std::uint64_t wraps = 0;
DWORD last_tick = 0;

}  // namespace

std::uint64_t platform_tick_ms()
{
    const DWORD tick = GetTickCount();
    if (tick < last_tick) {
        wraps += std::uint64_t{1} << 32;
    }
    last_tick = tick;
    return wraps + tick + 1;
}

void platform_sleep_ms(unsigned milliseconds)
{
    // Windows's timer runs at 64 Hz unless asked otherwise, so a sleep
    // would last up to 15.6 ms longer than asked; at 1 ms it lasts what it
    // asks. The resolution goes back to what it was afterwards.
    timeBeginPeriod(1);
    Sleep(milliseconds);
    timeEndPeriod(1);
}

std::uint64_t platform_cycle_counter()
{
    return __rdtsc();
}
