// A real OpenGL context for tests: an SDL window on the X display named by
// DISPLAY (the test runner provides an Xvfb), opened once per test program.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

// Opens (once) an SDL OpenGL window of the given size and makes its context
// current. Returns the surface; fails the calling test when no mode can be set.
SDL_Surface* open_gl_window(int width = 800, int height = 500);

// Fixture for tests that need a current GL context. The window stays open
// for the whole test program; each test starts with GL errors drained.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override;
    SDL_Surface* surface = nullptr;
};

// Reads a GL matrix (GL_MODELVIEW_MATRIX, GL_PROJECTION_MATRIX) in column-major order.
void read_gl_matrix(unsigned int which, double out[16]);
