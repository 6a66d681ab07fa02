// The window system's own part of the start-up, one file for each
// (window_system_x11.cpp, window_system_windows.cpp).
#pragma once

// From now on, an error the window system reports is recorded instead of
// ending the process.
void trap_window_system_errors();

// Whether one has been recorded since; stops recording.
bool window_system_errors_seen();

// Whether GLUT can have the connection to the window system it needs.
bool window_system_reachable_for_glut();

// Keeps from the program the events SDL's driver for the window system
// makes up that no one asked for. Call it once SDL is started.
void filter_window_system_events();
