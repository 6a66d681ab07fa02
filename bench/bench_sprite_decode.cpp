// What one decoding of the shipped sprite costs, three ways: in this process
// (the decoders alone), by way of the decoder process the program starts
// first thing, and in a child forked from this process at the time of the
// decoding. Run it with an X display: it sets a GL video mode first, as the
// program does, and a process holding the GL driver is dear to fork.
#include "scene/image_decode_isolated.h"

#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>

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

// The program decodes at start-up and after each resize, never twice in a
// row: between two decodings the decoder process has its next child ready.
// Back to back, each decoding waits for that child to be made instead.
void BM_DecodeByTheDecoderProcess(benchmark::State& state)
{
    const bool spaced = state.range(0) != 0;
    for (auto _ : state) {
        if (spaced) {
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            state.ResumeTiming();
        }
        expect_image(state, decode_image(PARTICLE_IMAGE_PATH));
    }
}
BENCHMARK(BM_DecodeByTheDecoderProcess)
    ->ArgName("spaced")
    ->Arg(1)
    ->Iterations(25)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeByTheDecoderProcess)->ArgName("spaced")->Arg(0)->Unit(benchmark::kMillisecond);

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
    start_image_decoder();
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
