// The clock's platform services on POSIX systems.
#include "clock/platform_clock.h"

#include <cerrno>
#include <ctime>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace {

constexpr std::uint64_t NANOSECONDS_PER_MILLISECOND = 1000000;
constexpr std::uint64_t NANOSECONDS_PER_SECOND = 1000000000;

std::uint64_t monotonic_nanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * NANOSECONDS_PER_SECOND
        + static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace

std::uint64_t platform_tick_ms()
{
    // CLOCK_MONOTONIC may start at zero (at boot), and a tick of zero would
    // read as "calibration never begun"; one millisecond of offset rules that
    // out. 64 bits of milliseconds do not wrap in the life of any machine.
    return monotonic_nanoseconds() / NANOSECONDS_PER_MILLISECOND + 1;
}

void platform_sleep_ms(unsigned milliseconds)
{
    // An absolute deadline on the monotonic clock: a signal that interrupts
    // the sleep cannot shorten it, and resuming does not drift.
    const std::uint64_t deadline_ns =
        monotonic_nanoseconds() + static_cast<std::uint64_t>(milliseconds) * NANOSECONDS_PER_MILLISECOND;
    timespec deadline{};
    deadline.tv_sec = static_cast<time_t>(deadline_ns / NANOSECONDS_PER_SECOND);
    deadline.tv_nsec = static_cast<long>(deadline_ns % NANOSECONDS_PER_SECOND);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

std::uint64_t platform_cycle_counter()
{
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    // Any counter that only increases at a constant rate will do: the
    // calibration measures the rate.
    return monotonic_nanoseconds();
#endif
}
