// The real platform services and the clock running on them. Only lower
// bounds on time are asserted: a loaded machine may always take longer.
#include "clock/clock.h"
#include "clock/platform_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace {

using std::chrono::steady_clock;

TEST(PlatformClock, TickIsNeverZeroAndNeverGoesBack)
{
    std::uint64_t previous = platform_tick_ms();
    EXPECT_NE(previous, 0u);
    for (int read = 0; read < 100000; ++read) {
        const std::uint64_t tick = platform_tick_ms();
        ASSERT_GE(tick, previous);
        previous = tick;
    }
}

// The tick's resolution as it shows: the largest step seen between
// successive values over a fifth of a second (1 ms on Linux; 15.6 or 16 ms
// on Windows, whose tick moves with its timer interrupt, and under Wine,
// whose tick is brought up to date every 16 ms or so).
std::uint64_t tick_resolution_ms()
{
    std::uint64_t resolution = 0;
    std::uint64_t previous = platform_tick_ms();
    const steady_clock::time_point end = steady_clock::now() + std::chrono::milliseconds(200);
    while (steady_clock::now() < end) {
        const std::uint64_t tick = platform_tick_ms();
        resolution = std::max(resolution, tick - previous);
        previous = tick;
    }
    return resolution;
}

TEST(PlatformClock, SleepLastsAtLeastTheAskedTimeAndTheTickFollows)
{
    // Both readings of the tick may lag the time by up to one step of it.
    const std::uint64_t resolution = tick_resolution_ms();
    ASSERT_GE(resolution, 1u);
    // Coarser than any platform's, even when a busy machine makes Wine late
    // to bring it up to date: the longest sleep must still show in it.
    ASSERT_LE(resolution, 50u);
    for (unsigned milliseconds : {1u, 20u, 100u}) {
        const std::uint64_t tick_before = platform_tick_ms();
        const steady_clock::time_point before = steady_clock::now();
        platform_sleep_ms(milliseconds);
        const steady_clock::duration slept = steady_clock::now() - before;
        const std::uint64_t tick_after = platform_tick_ms();

        EXPECT_GE(slept, std::chrono::milliseconds(milliseconds)) << milliseconds << " ms asked";
        EXPECT_GE(tick_after - tick_before + resolution, milliseconds)
            << milliseconds << " ms asked, the tick moving by " << resolution << " ms";
    }
}

TEST(PlatformClock, CycleCounterIncreases)
{
    std::uint64_t previous = platform_cycle_counter();
    for (int read = 0; read < 100000; ++read) {
        const std::uint64_t cycles = platform_cycle_counter();
        ASSERT_GE(cycles, previous);
        previous = cycles;
    }
    platform_sleep_ms(2);
    EXPECT_GT(platform_cycle_counter(), previous);
}

// The rate is measured over the calibration, so a reading taken after its end
// shows at least the calibration's length in ticks, however fast the counter.
TEST(PlatformClock, ClockOnTheRealPlatformCountsFromTheCalibrationStart)
{
    clock_begin_calibration();
    EXPECT_NE(calibration_start_tick, 0u);
    platform_sleep_ms(600);
    clock_end_calibration();

    const std::int64_t calibration_ms = calibration_end_tick - static_cast<std::int64_t>(calibration_start_tick);
    EXPECT_GE(calibration_ms, 600);
    EXPECT_GT(cycles_per_second, 0.0);

    const double first = clock_seconds();
    EXPECT_GE(first, static_cast<double>(calibration_ms) / 1000.0 * (1.0 - 1e-12));
    platform_sleep_ms(5);
    EXPECT_GT(clock_seconds(), first);
}

}  // namespace
