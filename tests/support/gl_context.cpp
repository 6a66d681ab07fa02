/*
 * Opens one SDL OpenGL window for the whole test program and hands it to every GL test, with GL's
 * pending errors cleared first.
 */
#include "tests/support/gl_context.h"

#include <GL/gl.h>

SDL_Surface* open_gl_window(int width, int height)
{
    // Only a successful SDL_Init sets started, so a failed start is tried again on the next call.
    static bool started = false;
    if (!started) {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            ADD_FAILURE() << "SDL_Init failed: " << SDL_GetError();
            return nullptr;
        }
        started = true;
    }
    SDL_Surface* surface = SDL_SetVideoMode(width, height, 32, SDL_OPENGL | SDL_RESIZABLE);
    if (surface == nullptr) {
        ADD_FAILURE() << "no GL video mode (is DISPLAY an X server?): " << SDL_GetError();
    }
    return surface;
}

void GlTest::SetUp()
{
    // A failed open leaves shared null, so each later SetUp tries again.
    static SDL_Surface* shared = nullptr;
    if (shared == nullptr) {
        shared = open_gl_window();
    }
    surface = shared;
    ASSERT_NE(surface, nullptr);
    // Each glGetError call returns and clears one pending flag, so the loop drains errors that
    // earlier tests left behind.
    while (glGetError() != GL_NO_ERROR) {
    }
}

void read_gl_matrix(unsigned int which, double out[16])
{
    glGetDoublev(which, out);
}
