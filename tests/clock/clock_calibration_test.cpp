// The calibrated clock on a scripted time line. This program defines the
// three platform services itself: simulated time advances by one microsecond
// per tick read (a spinning loop must make progress) and by the full amount
// on a sleep; the tick and the cycle counter are functions of that time.
#include "clock/clock.h"
#include "clock/platform_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr std::uint64_t CYCLES_PER_MICROSECOND = 3;
constexpr double COUNTER_RATE = 3.0e6;  // the same, per second
constexpr std::uint64_t TICK_READ_COST_US = 1;

struct ScriptedPlatform {
    std::uint64_t now_us = 0;
    std::uint64_t tick_origin_ms = 0;      // tick value at now_us == 0
    std::uint64_t tick_resolution_ms = 1;  // the tick advances in steps of this
    std::uint64_t cycle_origin = 0;        // counter value at now_us == 0

    std::vector<unsigned> sleeps;
    // Clock state seen by each sleep, to tell how the sleep was reached.
    std::vector<std::uint64_t> start_tick_at_sleep;
    std::vector<std::int64_t> end_tick_at_sleep;

    std::uint64_t tick() const
    {
        return tick_origin_ms + now_us / 1000 / tick_resolution_ms * tick_resolution_ms;
    }
    std::uint64_t counter() const { return cycle_origin + now_us * CYCLES_PER_MICROSECOND; }
};

ScriptedPlatform platform;

}  // namespace

std::uint64_t platform_tick_ms()
{
    platform.now_us += TICK_READ_COST_US;
    return platform.tick();
}

void platform_sleep_ms(unsigned milliseconds)
{
    platform.sleeps.push_back(milliseconds);
    platform.start_tick_at_sleep.push_back(calibration_start_tick);
    platform.end_tick_at_sleep.push_back(calibration_end_tick);
    platform.now_us += std::uint64_t{milliseconds} * 1000;
}

std::uint64_t platform_cycle_counter()
{
    return platform.counter();
}

namespace {

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }

    // Back to a program that has not touched the clock yet.
    static void reset()
    {
        calibration_start_tick = 0;
        calibration_end_tick = 0;
        calibration_start_cycles = 0;
        cycles_per_second = 0.0;
        platform = ScriptedPlatform{};
        platform.now_us = 123456;  // mid-millisecond, like any real start
        platform.tick_origin_ms = 40000;
    }

    // Work that takes simulated time without touching the clock.
    static void spend_ms(std::uint64_t milliseconds) { platform.now_us += milliseconds * 1000; }

    // Begins the calibration and returns the simulated time it started at.
    static std::uint64_t begin_calibration()
    {
        clock_begin_calibration();
        return platform.now_us;
    }

    static double seconds_since(std::uint64_t start_us)
    {
        return static_cast<double>(platform.now_us - start_us) / 1e6;
    }

    static std::int64_t calibration_ticks()
    {
        return calibration_end_tick - static_cast<std::int64_t>(calibration_start_tick);
    }
};

// ---- the tick edge, at a fine and at a coarse tick --------------------------

class TickEdgeTest : public ClockTest, public ::testing::WithParamInterface<std::uint64_t> {
protected:
    void SetUp() override
    {
        ClockTest::SetUp();
        platform.tick_resolution_ms = GetParam();
    }
};

TEST_P(TickEdgeTest, WaitStopsAtTheFirstTickThatDiffers)
{
    const std::uint64_t period_us = GetParam() * 1000;
    const std::uint64_t entry_tick = platform.tick();
    const std::uint64_t edge_us = (platform.now_us / period_us + 1) * period_us;

    EXPECT_EQ(wait_for_tick_edge(), entry_tick + GetParam());
    EXPECT_EQ(platform.now_us, edge_us) << "read on past the edge";
    EXPECT_TRUE(platform.sleeps.empty());
}

TEST_P(TickEdgeTest, CalibrationEndedAtOnceStillSpansATick)
{
    begin_calibration();
    clock_end_calibration();

    EXPECT_EQ(calibration_ticks(), static_cast<std::int64_t>(GetParam()));
    EXPECT_EQ(cycles_per_second, COUNTER_RATE);
}

INSTANTIATE_TEST_SUITE_P(Resolutions, TickEdgeTest, ::testing::Values(1u, 16u),
                         [](const auto& info) { return std::to_string(info.param) + "ms"; });

// ---- start-up long enough to be the calibration -----------------------------

TEST_F(ClockTest, LongStartUpIsTheCalibrationAndNoReadingSleeps)
{
    const std::uint64_t start_us = begin_calibration();
    spend_ms(700);
    clock_end_calibration();

    EXPECT_GE(calibration_ticks(), 700);
    EXPECT_EQ(cycles_per_second, COUNTER_RATE);
    const std::uint64_t start_tick = calibration_start_tick;
    const std::int64_t end_tick = calibration_end_tick;

    // The first reading counts from the start of the calibration, start-up
    // included; the later ones go on from the same zero point.
    for (int frame = 0; frame < 5; ++frame) {
        spend_ms(16);
        EXPECT_DOUBLE_EQ(clock_seconds(), seconds_since(start_us)) << "frame " << frame;
    }
    EXPECT_TRUE(platform.sleeps.empty());
    EXPECT_EQ(calibration_start_tick, start_tick);
    EXPECT_EQ(calibration_end_tick, end_tick);
    EXPECT_EQ(cycles_per_second, COUNTER_RATE);
}

// ---- start-ups that leave the calibration unfinished ------------------------

TEST_F(ClockTest, ShortStartUpSleepsOnceAndRecalibratesFromTheSameStart)
{
    const std::uint64_t start_us = begin_calibration();
    const std::uint64_t start_tick = calibration_start_tick;
    const std::uint64_t start_cycles = calibration_start_cycles;
    spend_ms(120);
    clock_end_calibration();
    ASSERT_LT(calibration_ticks(), 500);

    const double first = clock_seconds();

    ASSERT_EQ(platform.sleeps, std::vector<unsigned>{1000});
    EXPECT_EQ(calibration_start_tick, start_tick);
    EXPECT_EQ(calibration_start_cycles, start_cycles);
    EXPECT_GE(calibration_ticks(), 1120);
    EXPECT_EQ(cycles_per_second, COUNTER_RATE);
    EXPECT_GE(first, 1.12) << "the reading must include start-up and sleep";
    EXPECT_DOUBLE_EQ(first, seconds_since(start_us));

    const std::int64_t end_tick = calibration_end_tick;
    for (int frame = 0; frame < 3; ++frame) {
        spend_ms(10);
        EXPECT_DOUBLE_EQ(clock_seconds(), seconds_since(start_us));
    }
    EXPECT_EQ(platform.sleeps.size(), 1u);
    EXPECT_EQ(calibration_end_tick, end_tick);
}

TEST_F(ClockTest, WithoutAnyCalibrationTheFirstReadingRunsOne)
{
    const double first = clock_seconds();

    ASSERT_EQ(platform.sleeps, std::vector<unsigned>{1000});
    EXPECT_NE(platform.start_tick_at_sleep[0], 0u) << "calibration not begun before the sleep";
    EXPECT_EQ(platform.end_tick_at_sleep[0], -1) << "begun by the reading: end tick all ones";
    EXPECT_GE(calibration_ticks(), 1000);
    EXPECT_EQ(cycles_per_second, COUNTER_RATE);
    // The sleep plus at most the two waits for a tick edge.
    EXPECT_GE(first, 1.0);
    EXPECT_LE(first, 1.002);

    spend_ms(20);
    EXPECT_GT(clock_seconds(), first);
    EXPECT_EQ(platform.sleeps.size(), 1u);
}

TEST_F(ClockTest, CalibrationBegunButNeverEndedIsEndedByTheFirstReading)
{
    const std::uint64_t start_us = begin_calibration();
    spend_ms(2000);
    ASSERT_EQ(calibration_end_tick, 0);

    const double first = clock_seconds();

    ASSERT_EQ(platform.sleeps, std::vector<unsigned>{1000});
    EXPECT_EQ(platform.end_tick_at_sleep[0], 0);
    EXPECT_GE(calibration_ticks(), 3000);
    EXPECT_EQ(cycles_per_second, COUNTER_RATE);
    EXPECT_DOUBLE_EQ(first, seconds_since(start_us));
}

// The end tick must reach start + 500 for the calibration to stand.
TEST_F(ClockTest, HalfSecondIsTheShortestCalibrationThatStands)
{
    struct Case {
        std::int64_t end_offset_ms;
        bool sleeps;
    };
    for (const Case& c : {Case{499, true}, Case{500, false}}) {
        reset();
        begin_calibration();
        spend_ms(600);
        clock_end_calibration();
        calibration_end_tick = static_cast<std::int64_t>(calibration_start_tick) + c.end_offset_ms;

        clock_seconds();

        EXPECT_EQ(platform.sleeps.size(), c.sleeps ? 1u : 0u) << "end tick at start + " << c.end_offset_ms;
    }
}

// ---- the counter is used modulo 2^64 -----------------------------------------

TEST_F(ClockTest, CounterWrappingDuringTheCalibrationGivesTheTrueRate)
{
    // The counter passes 2^64 300 ms after the simulated start.
    platform.cycle_origin = 0 - (platform.now_us + 300000) * CYCLES_PER_MICROSECOND;
    const std::uint64_t start_us = begin_calibration();
    spend_ms(700);
    clock_end_calibration();
    ASSERT_LT(platform.counter(), calibration_start_cycles) << "the counter did not wrap";

    EXPECT_EQ(cycles_per_second, COUNTER_RATE);
    spend_ms(5);
    EXPECT_DOUBLE_EQ(clock_seconds(), seconds_since(start_us));
}

TEST_F(ClockTest, ReadingsNeverDecreaseEvenAcrossACounterWrap)
{
    // A short start-up, so the first reading also recalibrates, and a counter
    // that passes 2^64 1.5 s after the start, among the readings.
    platform.cycle_origin = 0 - (platform.now_us + 1500000) * CYCLES_PER_MICROSECOND;
    begin_calibration();
    spend_ms(200);
    clock_end_calibration();

    const std::uint64_t steps_us[] = {0, 1, 0, 5, 999, 0, 16000, 100000, 0, 250000, 1, 0, 300000, 16000};
    double previous = clock_seconds();
    for (std::uint64_t step : steps_us) {
        platform.now_us += step;
        const double reading = clock_seconds();
        EXPECT_GE(reading, previous) << "after a step of " << step << " us";
        previous = reading;
    }
    EXPECT_LT(platform.counter(), calibration_start_cycles) << "the counter did not wrap";
    EXPECT_EQ(platform.sleeps.size(), 1u);
}

}  // namespace
