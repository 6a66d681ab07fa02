// PLACEHOLDER: to be replaced by the real implementation.
#include "clock/clock.h"
#include "clock/platform_clock.h"
// These four globals get no values beyond their initial ones here, because the calibration calls
// below do nothing.
std::uint64_t calibration_start_tick = 0;
std::int64_t calibration_end_tick = 0;
std::uint64_t calibration_start_cycles = 0;
double cycles_per_second = 0.0;
std::uint64_t read_cycle_counter() { return platform_cycle_counter(); }
std::uint64_t wait_for_tick_edge() { return platform_tick_ms(); }
void clock_begin_calibration() {}
void clock_end_calibration() {}
// The result moves in 1 ms steps and counts from the tick's fixed point.
double clock_seconds() { return static_cast<double>(platform_tick_ms()) / 1000.0; }
