// AddressSanitizer options for a child that a death test starts afresh: the
// child reads ASAN_OPTIONS at its start, so the option is added to the
// environment for the life of this object and taken out again afterwards.
// Outside a sanitizer build the variable is read by nobody.
#pragma once

#include "tests/support/environment.h"

#include <cstdlib>
#include <string>

class ScopedAsanOption {
public:
    explicit ScopedAsanOption(const std::string& option)
    {
        const char* current = std::getenv("ASAN_OPTIONS");
        had_ = current != nullptr;
        saved_ = had_ ? current : "";
        set_environment("ASAN_OPTIONS", saved_.empty() ? option : saved_ + ":" + option);
    }
    ~ScopedAsanOption()
    {
        if (had_) {
            set_environment("ASAN_OPTIONS", saved_);
        } else {
            clear_environment("ASAN_OPTIONS");
        }
    }
    ScopedAsanOption(const ScopedAsanOption&) = delete;
    ScopedAsanOption& operator=(const ScopedAsanOption&) = delete;

private:
    bool had_ = false;
    std::string saved_;
};

// A process that gives up through the fatal path (exit status 2) while a
// video mode is set leaves SDL's mode surface and the GL driver's state
// allocated: SDL 1.2's compatibility layer does not free them in that case,
// and the driver is unloaded before they could be named in a suppression.
// Leak checking is off for such a child; every run that ends normally keeps it.
constexpr const char* NO_LEAK_CHECK_ON_FATAL_EXIT = "detect_leaks=0";
