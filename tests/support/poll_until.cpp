/*
 * Polls a condition against a steady clock until it holds or a deadline passes, sleeping one step
 * between tries.
 */
#include "tests/support/poll_until.h"

#include <thread>

bool poll_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                std::chrono::milliseconds step)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // Checked once more at the deadline, so a condition met during the last sleep still
            // counts.
            return condition();
        }
        std::this_thread::sleep_for(step);
    }
}
