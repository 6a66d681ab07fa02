// The one way the program gives up: the message on standard output, SDL shut
// down, exit status 2.
#pragma once

[[noreturn]] void fatal_exit(const char* message);
