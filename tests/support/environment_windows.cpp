#include "tests/support/environment.h"

#include <cstdlib>

// The C library's copy of the environment, which getenv reads, and the
// process's own, which a started process inherits, are kept alike by
// _putenv_s.
void set_environment(const std::string& name, const std::string& value)
{
    _putenv_s(name.c_str(), value.c_str());
}

void clear_environment(const std::string& name)
{
    _putenv_s(name.c_str(), "");
}
