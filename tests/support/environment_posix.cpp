/*
 * Sets and removes environment variables through POSIX setenv and unsetenv, replacing any value
 * already set.
 */
#include "tests/support/environment.h"

#include <cstdlib>

void set_environment(const std::string& name, const std::string& value)
{
    setenv(name.c_str(), value.c_str(), 1);
}

void clear_environment(const std::string& name)
{
    unsetenv(name.c_str());
}
