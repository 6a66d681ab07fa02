/*
 * Sends window-system errors to the platform's recorder and turns GLUT's fatal errors into the
 * video-mode failure.
 */
#include "app/video_errors.h"

#include "app/fatal.h"
#include "window_system.h"

#include <GL/freeglut.h>

#include <cstdarg>
#include <cstdio>

namespace {

[[noreturn]] void glut_failed(const char* format, va_list arguments)
{
    std::fprintf(stderr, "GLUT: ");
    std::vfprintf(stderr, format, arguments);
    std::fprintf(stderr, "\n");
    // Ends through fatal_exit, with status 2 and the video-mode line, instead of GLUT's own exit.
    fatal_exit(VIDEO_MODE_FAILURE);
}

}  // namespace

void trap_video_mode_errors()
{
    trap_window_system_errors();
    glutInitErrorFunc(glut_failed);
}

bool video_mode_errors_seen()
{
    return window_system_errors_seen();
}
