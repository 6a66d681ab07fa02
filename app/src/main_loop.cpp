#include "app/main_loop.h"

#include "app/fatal.h"
#include "app/frame_timing.h"
#include "app/graphics_setup.h"
#include "app/video_errors.h"
#include "camera/camera_gl.h"
#include "scene/image_decode.h"
#include "scene/particles.h"
#include "window_system.h"

#include <GL/glut.h>

SDL_Surface* screen = nullptr;

namespace {

constexpr int INITIAL_WIDTH = 800;
constexpr int INITIAL_HEIGHT = 500;
constexpr int BITS_PER_PIXEL = 32;
constexpr Uint32 MODE_FLAGS = SDL_OPENGL | SDL_RESIZABLE;

// Handles a resize request: the old texture goes while its context still
// exists, then the new mode gets a complete graphics set-up and projection.
void resize_window(int width, int height)
{
    delete_particle_texture();
    screen = SDL_SetVideoMode(width, height, BITS_PER_PIXEL, MODE_FLAGS);
    if (screen == nullptr) {
        fatal_exit("Can't set video mode after resizing ! Exiting.");
    }
    init_graphics(0, nullptr);
    reshape(screen->w, screen->h);
}

// Escape's own key-down. SDL takes in every pending event before the loop
// reads the first, so a tap shorter than a frame brings its key-down and its
// key-up in the same pass: by the time the key-down is read, the key array
// already says Escape is up again, and the tap would be lost.
bool is_escape_press(const SDL_Event& event)
{
    return event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE;
}

// The teapot comes from GLUT, which must be initialised once before it draws
// and which may need a connection of its own to the window system to do so.
// False when it cannot have one (the teapot could not be drawn). GLUT never
// sees the program's own arguments: they must have no effect.
bool prepare_teapot()
{
    if (!window_system_reachable_for_glut()) {
        return false;
    }
    static char name[] = "lorenz_flight";
    static char* arguments[] = {name, nullptr};
    int count = 1;
    glutInit(&count, arguments);
    return true;
}

void draw_one_frame()
{
    draw_frame();
    process_controls();
    SDL_GL_SwapBuffers();
    update_frame_timing();
}

}  // namespace

void init_application(int argc, char** argv)
{
    // Before anything else: a sprite decoder, when one is needed, decodes
    // while the window is made.
    start_image_decoding(SPRITE_IMAGE_FILE);
    SDL_Init(SDL_INIT_VIDEO);
    filter_window_system_events();
    trap_video_mode_errors();
    screen = SDL_SetVideoMode(INITIAL_WIDTH, INITIAL_HEIGHT, BITS_PER_PIXEL, MODE_FLAGS);
    // A mode on a driver without an X display (SDL falls back to an off-screen
    // one) is of no use: the teapot cannot be drawn there. Nor is one that
    // raised an X error on the way.
    if (screen == nullptr || !prepare_teapot() || video_mode_errors_seen()) {
        fatal_exit(VIDEO_MODE_FAILURE);
    }
    SDL_WM_SetCaption("SDL window", "sdl window");
    init_graphics(argc, argv);
    reshape(screen->w, screen->h);
    init_particles();
    // The controls read the key array from the first frame on, before any
    // event may have arrived.
    key_state = SDL_GetKeyState(nullptr);
}

void run_main_loop()
{
    SDL_Event event;
    for (;;) {
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) {
                return;
            }
            if (event.type == SDL_VIDEORESIZE) {
                resize_window(event.resize.w, event.resize.h);
            }
            key_state = SDL_GetKeyState(nullptr);
            if (key_state[SDLK_ESCAPE] || is_escape_press(event)) {
                return;
            }
        }
        draw_one_frame();
    }
}
