#include "app/video_errors.h"

#include "app/fatal.h"

#include <GL/freeglut.h>
#include <X11/Xlib.h>

#include <cstdarg>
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

[[noreturn]] void glut_failed(const char* format, va_list arguments)
{
    std::fprintf(stderr, "GLUT: ");
    std::vfprintf(stderr, format, arguments);
    std::fprintf(stderr, "\n");
    fatal_exit(VIDEO_MODE_FAILURE);
}

}  // namespace

void trap_video_mode_errors()
{
    armed = true;
    x_error_seen = false;
    XErrorHandler replaced = XSetErrorHandler(note_x_error);
    if (replaced != note_x_error) {
        previous_handler = replaced;
    }
    glutInitErrorFunc(glut_failed);
}

bool video_mode_errors_seen()
{
    armed = false;
    return x_error_seen;
}
