// Waiting in tests for something another process brings about.
#pragma once

#include <chrono>
#include <functional>

// Calls condition every step until it holds or timeout has passed; the
// result is the condition's last value. Work that must go on while waiting
// (reading a child's output) belongs in the condition.
bool poll_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                std::chrono::milliseconds step = std::chrono::milliseconds(10));
