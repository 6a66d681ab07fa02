// PLACEHOLDER: to be replaced by the real implementation.
#include "clock/platform_clock.h"
#include <chrono>
#include <thread>
// Adding one keeps the tick from ever being 0, which the clock reads as calibration never begun.
std::uint64_t platform_tick_ms() { return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count()) + 1; }
// sleep_for blocks for at least the given time.
void platform_sleep_ms(unsigned ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
// The raw steady_clock count is in its native period, not a fixed unit, and never decreases.
std::uint64_t platform_cycle_counter() { return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()); }
