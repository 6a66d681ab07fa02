// Elapsed time read from the processor's cycle counter, with the counter rate
// calibrated against the millisecond tick over the program's start-up.
#pragma once

#include <cstdint>

extern std::uint64_t calibration_start_tick;  // 0: never begun
extern std::int64_t calibration_end_tick;     // -1: begun by clock_seconds, not ended yet
extern std::uint64_t calibration_start_cycles;
extern double cycles_per_second;

std::uint64_t read_cycle_counter();
std::uint64_t wait_for_tick_edge();

void clock_begin_calibration();
void clock_end_calibration();

// Seconds since the calibration began. Finishes (or runs) the calibration
// itself when it was never ended or spanned less than 500 ms, sleeping one
// second once to do so.
double clock_seconds();
