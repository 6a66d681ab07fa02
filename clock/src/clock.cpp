#include "clock/clock.h"

#include "clock/platform_clock.h"

std::uint64_t calibration_start_tick = 0;
std::int64_t calibration_end_tick = 0;
std::uint64_t calibration_start_cycles = 0;
double cycles_per_second = 0.0;

namespace {

// A calibration shorter than this measures the counter rate too coarsely
// against a millisecond tick; clock_seconds then stretches it once.
constexpr std::int64_t MIN_CALIBRATION_MS = 500;
constexpr unsigned CALIBRATION_SLEEP_MS = 1000;
constexpr std::int64_t CALIBRATION_BEGUN_BY_CLOCK_SECONDS = -1;

// Differences are taken modulo 2^64 and then read as signed, so that a
// counter reading taken "before" the start comes out negative, not huge.
double signed_difference(std::uint64_t later, std::uint64_t earlier)
{
    return static_cast<double>(static_cast<std::int64_t>(later - earlier));
}

}  // namespace

std::uint64_t read_cycle_counter()
{
    return platform_cycle_counter();
}

std::uint64_t wait_for_tick_edge()
{
    // Spinning, not sleeping: the edge is at most one tick period away and
    // the counter must be read right at it.
    const std::uint64_t entry_tick = platform_tick_ms();
    std::uint64_t tick = platform_tick_ms();
    while (tick == entry_tick) {
        tick = platform_tick_ms();
    }
    return tick;
}

void clock_begin_calibration()
{
    calibration_start_tick = wait_for_tick_edge();
    calibration_start_cycles = read_cycle_counter();
}

void clock_end_calibration()
{
    calibration_end_tick = static_cast<std::int64_t>(wait_for_tick_edge());
    const std::uint64_t end_cycles = read_cycle_counter();
    const double cycle_difference = signed_difference(end_cycles, calibration_start_cycles);
    // Never zero: the end waited for a tick that differs from one no earlier
    // than the start tick.
    const double tick_difference =
        signed_difference(static_cast<std::uint64_t>(calibration_end_tick), calibration_start_tick);
    cycles_per_second = cycle_difference * 1000.0 / tick_difference;
}

double clock_seconds()
{
    if (calibration_start_tick == 0) {
        calibration_end_tick = CALIBRATION_BEGUN_BY_CLOCK_SECONDS;
        clock_begin_calibration();
    }
    // Also true for a calibration that was begun but never ended (end tick 0)
    // or begun just above (end tick -1).
    if (calibration_end_tick < static_cast<std::int64_t>(calibration_start_tick + MIN_CALIBRATION_MS)) {
        platform_sleep_ms(CALIBRATION_SLEEP_MS);
        clock_end_calibration();
    }
    return signed_difference(read_cycle_counter(), calibration_start_cycles) / cycles_per_second;
}
