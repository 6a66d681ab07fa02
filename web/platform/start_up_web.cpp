// Start-up services of the native build that have nothing to do in a
// browser: there are no window system errors to trap and GLUT needs no
// display of its own, so the video mode fails only when SDL or WebGL say so.
#include "app/src/window_system.h"
#include "app/video_errors.h"

void trap_video_mode_errors() {}

bool video_mode_errors_seen()
{
    return false;
}

bool window_system_reachable_for_glut()
{
    return true;
}

// The page outlives the program, so there is nothing to shut down; emscripten's
// own SDL_Quit would print a note of its own to standard output.
extern "C" void SDL_Quit() {}

// The browser's SDL reports a resize only when the page's size has changed.
void filter_window_system_events() {}
