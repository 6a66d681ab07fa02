// What one decoding of the shipped sprite costs, three ways: in this
// process (the decoders alone); by way of the decoder process, started
// first thing as the program starts it; and in a child forked from this
// process at the time. Run it with an X display: it then sets a GL video
// mode after starting the decoder process, as the program does, and a
// process holding the GL driver is dear to fork. scripts/time-start-up
// times the program's first decoding, at its start-up.
#include "scene/image_decode_isolated.h"

#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <string>

namespace {

void expect_image(benchmark::State& state, const SurfaceHandle& image)
{
    if (image == nullptr) {
        state.SkipWithError(SDL_GetError());
    }
}

void BM_DecodeInThisProcess(benchmark::State& state)
{
    for (auto _ : state) {
        expect_image(state, decode_image_here(PARTICLE_IMAGE_PATH));
    }
}
BENCHMARK(BM_DecodeInThisProcess)->Unit(benchmark::kMillisecond);

// As after a resize: the decoder process forks a child for the decoding.
// (The first one, at start-up, finds its child made and warmed up.)
void BM_DecodeByTheDecoderProcess(benchmark::State& state)
{
    for (auto _ : state) {
        expect_image(state, decode_image(PARTICLE_IMAGE_PATH));
    }
}
BENCHMARK(BM_DecodeByTheDecoderProcess)->Unit(benchmark::kMillisecond);

void BM_DecodeInAChildOfThisProcess(benchmark::State& state)
{
    for (auto _ : state) {
        expect_image(state, decode_in_child(PARTICLE_IMAGE_PATH, decode_image_here, DECODE_TIME_LIMIT));
    }
}
BENCHMARK(BM_DecodeInAChildOfThisProcess)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    start_image_decoder(nullptr);
    std::string context = "no GL driver loaded (no X display)";
    if (SDL_Init(SDL_INIT_VIDEO) == 0 && SDL_SetVideoMode(64, 64, 32, SDL_OPENGL) != nullptr) {
        context = std::string("GL driver loaded: ") + reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    }
    benchmark::AddCustomContext("decoding from", context);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SDL_Quit();
    return 0;
}
