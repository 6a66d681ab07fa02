// The one way the program gives up: the message on standard output, SDL shut
// down, exit status 2.
#pragma once

[[noreturn]] void fatal_exit(const char* message);

// The line for a first video mode that can't be set, whatever stood in its
// way: SDL, the X display, the GL driver or GLUT.
constexpr const char* VIDEO_MODE_FAILURE = "Can't set video mode! Exiting.";
