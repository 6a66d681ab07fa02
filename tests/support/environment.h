// This process's environment variables, which the processes it starts
// inherit: one file for each platform (environment_posix.cpp,
// environment_windows.cpp).
#pragma once

#include <string>

void set_environment(const std::string& name, const std::string& value);
void clear_environment(const std::string& name);
