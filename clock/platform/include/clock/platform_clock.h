// The three platform services the clock is built on. The real implementation
// lives in its own library (clock_platform) so that a test program can define
// all three itself and run the clock on a scripted time line.
#pragma once

#include <cstdint>

// Milliseconds from a fixed point; monotonic, 64 bits wide so it never wraps,
// and never 0 (0 is reserved for "calibration never begun").
std::uint64_t platform_tick_ms();

// Suspends the calling thread for at least `milliseconds`.
void platform_sleep_ms(unsigned milliseconds);

// A 64-bit count that only increases, at a constant (unknown) rate: the
// time-stamp counter on x86, monotonic nanoseconds elsewhere.
std::uint64_t platform_cycle_counter();
