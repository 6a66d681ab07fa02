// The start-up's part of X11: X errors noted, and a display of its own for
// GLUT.
#include "window_system.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace {

bool armed = false;
bool x_error_seen = false;
XErrorHandler previous_handler = nullptr;

// Xlib forbids requests from inside an error handler, so it only takes note;
// the start-up code checks the note once the mode is set.
int note_x_error(Display* display, XErrorEvent* event)
{
    if (!armed) {
        return previous_handler != nullptr ? previous_handler(display, event) : 0;
    }
    x_error_seen = true;
    char text[256] = "";
    XGetErrorText(display, event->error_code, text, sizeof text);
    std::fprintf(stderr, "X error while setting the video mode: %s (request %d.%d)\n", text,
                 static_cast<int>(event->request_code), static_cast<int>(event->minor_code));
    return 0;
}

}  // namespace

void trap_window_system_errors()
{
    armed = true;
    x_error_seen = false;
    XErrorHandler replaced = XSetErrorHandler(note_x_error);
    if (replaced != note_x_error) {
        previous_handler = replaced;
    }
}

bool window_system_errors_seen()
{
    armed = false;
    return x_error_seen;
}

// SDL may fall back to a driver without an X display (an off-screen one),
// where GLUT, which opens a display of its own, could not draw the teapot.
bool window_system_reachable_for_glut()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        return false;
    }
    XCloseDisplay(display);
    return true;
}

// SDL reports a resize on X11 only when the window's size has changed.
void filter_window_system_events() {}
