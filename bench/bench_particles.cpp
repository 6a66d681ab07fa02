// The per-frame cost of the particle field: one Euler step of all 5000
// particles, the start-up seeding, and (with an X display) one frame of
// point sprites rendered to completion.
#include "frame/frame_state.h"
#include "scene/particles.h"
#include "scene/scene_drawing.h"
#include "scene/texture.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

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

// An 800 x 500 window like the program's, with the shipped sprite texture
// and the extension bound; null without an X display.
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
    particle_texture = load_texture(PARTICLE_IMAGE_PATH);
    if (!bind_point_parameter_entry_points() || particle_texture == 0) {
        surface = nullptr;
        return nullptr;
    }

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
        state.SkipWithError("no GL window with the sprite (set DISPLAY to an X server)");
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
