// The start-up's part of Windows: its window system reports errors through
// the calls that fail, which SDL turns into a mode that cannot be set; GLUT
// needs no connection of its own; and SDL's resize events to the size the
// window already has are kept out.
#include "window_system.h"

#include <SDL.h>

#include <cstdlib>

void trap_window_system_errors() {}

bool window_system_errors_seen()
{
    return false;
}

bool window_system_reachable_for_glut()
{
    // GLUT takes a DISPLAY variable, which some X servers for Windows (and
    // Wine, from the system it runs on) leave set, for the name of a
    // Windows display device; none has such a name, and it would warn at
    // every start that it cannot find the screen. Windows's own screen it
    // finds without a name.
    _putenv("DISPLAY=");
    return true;
}

namespace {

// SDL 1.2 on Windows reports the size the window takes while a video mode
// is set as a resize event: the program got one at start-up to the very
// size it had just set, and set up its graphics and loaded its sprite
// twice. A resize reported while a mode is set (SDL shows no video surface
// then) comes of the program's own request, and one to the size the video
// surface has asks for nothing; a user's resize to any other size passes.
int SDLCALL keep_event(const SDL_Event* event)
{
    if (event->type != SDL_VIDEORESIZE) {
        return 1;
    }
    const SDL_Surface* surface = SDL_GetVideoSurface();
    return surface != nullptr && (event->resize.w != surface->w || event->resize.h != surface->h);
}

}  // namespace

void filter_window_system_events()
{
    SDL_SetEventFilter(keep_event);
}
