// The real platform services and the clock running on them. Only lower
// bounds on time are asserted: a loaded machine may always take longer.
#include "clock/clock.h"
#include "clock/platform_clock.h"

#include <gtest/gtest.h>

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

TEST(PlatformClock, SleepLastsAtLeastTheAskedTimeAndTheTickFollows)
{
    for (unsigned milliseconds : {1u, 20u, 50u}) {
        const std::uint64_t tick_before = platform_tick_ms();
        const steady_clock::time_point before = steady_clock::now();
        platform_sleep_ms(milliseconds);
        const steady_clock::duration slept = steady_clock::now() - before;
        const std::uint64_t tick_after = platform_tick_ms();

        EXPECT_GE(slept, std::chrono::milliseconds(milliseconds)) << milliseconds << " ms asked";
        EXPECT_GE(tick_after - tick_before, milliseconds) << milliseconds << " ms asked";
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
