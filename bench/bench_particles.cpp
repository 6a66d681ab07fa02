// The per-frame cost of the particle field: one Euler step of all 5000
// particles, the start-up seeding, and (with an X display) one frame of
// point sprites rendered to completion.
#include "app/frame_timing.h"
#include "app/graphics_setup.h"
#include "scene/particles.h"
#include "scene/scene_drawing.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void BM_step_particles(benchmark::State& state)
{
    init_particles();
    frame_dt = 1.0 / 60.0;
    for (auto _ : state) {
        step_particles();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * PARTICLE_COUNT);
}
BENCHMARK(BM_step_particles);

void BM_init_particles(benchmark::State& state)
{
    for (auto _ : state) {
        init_particles();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * PARTICLE_COUNT);
}
BENCHMARK(BM_init_particles);

// An 800 x 500 window like the program's, with a radial sprite texture and
// the extension bound; null without an X display.
SDL_Surface* open_sprite_window()
{
    static SDL_Surface* surface = nullptr;
    static bool tried = false;
    if (tried) {
        return surface;
    }
    tried = true;
    if (std::getenv("DISPLAY") == nullptr || SDL_Init(SDL_INIT_VIDEO) != 0) {
        return nullptr;
    }
    surface = SDL_SetVideoMode(800, 500, 32, SDL_OPENGL | SDL_RESIZABLE);
    if (surface == nullptr) {
        return nullptr;
    }
    glPointParameterfARB = reinterpret_cast<PFNGLPOINTPARAMETERFARBPROC>(
        SDL_GL_GetProcAddress("glPointParameterfARB"));
    glPointParameterfvARB = reinterpret_cast<PFNGLPOINTPARAMETERFVARBPROC>(
        SDL_GL_GetProcAddress("glPointParameterfvARB"));
    if (glPointParameterfARB == nullptr || glPointParameterfvARB == nullptr) {
        surface = nullptr;
        return nullptr;
    }
    const int size = 64;
    std::vector<std::uint8_t> texels;
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            const double dx = (column + 0.5) / size - 0.5, dy = (row + 0.5) / size - 0.5;
            const double glow = std::exp(-16.0 * (dx * dx + dy * dy));
            const auto level = static_cast<std::uint8_t>(255.0 * glow);
            texels.insert(texels.end(), {level, level, level, 255});
        }
    }
    glGenTextures(1, &particle_texture);
    glBindTexture(GL_TEXTURE_2D, particle_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gluBuild2DMipmaps(GL_TEXTURE_2D, 4, size, size, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());

    // The start-up view: the cloud about 100 units ahead.
    glViewport(0, 0, surface->w, surface->h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, static_cast<double>(surface->w) / surface->h, 1.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0.0, 0.0, 100.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    return surface;
}

void BM_draw_particles(benchmark::State& state)
{
    if (open_sprite_window() == nullptr) {
        state.SkipWithError("no GL window (set DISPLAY to an X server)");
        return;
    }
    init_particles();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        draw_particles();
        glFinish();  // the rendering itself, not only the queuing of commands
    }
    state.SetItemsProcessed(state.iterations() * PARTICLE_COUNT);
}
BENCHMARK(BM_draw_particles)->Unit(benchmark::kMillisecond);

}  // namespace
