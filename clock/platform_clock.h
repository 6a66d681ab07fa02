// The three platform services the clock is built on. The real implementation
// lives in its own library so tests can link a scripted one instead.
#pragma once

#include <cstdint>

// Milliseconds from a fixed point; monotonic, 64 bits wide so it never wraps,
// and never 0 (0 is reserved for "calibration never begun").
std::uint64_t platform_tick_ms();

// Suspends the calling thread for at least `milliseconds`.
void platform_sleep_ms(unsigned milliseconds);

// A 64-bit count that only increases, at a constant (unknown) rate.
std::uint64_t platform_cycle_counter();
