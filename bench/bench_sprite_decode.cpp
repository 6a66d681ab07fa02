// What one decoding of a sprite costs, four ways: in this process (the
// decoders alone); the shipped sprite through decode_image, which knows it
// byte for byte and decodes it in this process; any other image (a copy of
// the shipped one with a pixel changed) by way of the decoder process,
// started first thing as the program starts it; and in a child forked from
// this process at the time. Run it with an X display: it then sets a GL
// video mode after starting the decoder process, as the program does, and
// a process holding the GL driver is dear to fork. scripts/time-start-up
// times the program's first decoding, at its start-up.
#include "scene/image_decode_isolated.h"

#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A sprite of the shipped one's size and format that is not the shipped
// one: its last byte, a pixel's, changed.
std::string own_sprite;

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

void BM_DecodeTheShippedSprite(benchmark::State& state)
{
    for (auto _ : state) {
        expect_image(state, decode_image(PARTICLE_IMAGE_PATH));
    }
}
BENCHMARK(BM_DecodeTheShippedSprite)->Unit(benchmark::kMillisecond);

// As after a resize: the decoder process forks a child for the decoding.
// (The first one, at start-up, finds its child made and warmed up.)
void BM_DecodeByTheDecoderProcess(benchmark::State& state)
{
    for (auto _ : state) {
        expect_image(state, decode_image(own_sprite.c_str()));
    }
}
BENCHMARK(BM_DecodeByTheDecoderProcess)->Unit(benchmark::kMillisecond);

void BM_DecodeInAChildOfThisProcess(benchmark::State& state)
{
    for (auto _ : state) {
        expect_image(state, decode_in_child(own_sprite.c_str(), decode_image_here, DECODE_TIME_LIMIT));
    }
}
BENCHMARK(BM_DecodeInAChildOfThisProcess)->Unit(benchmark::kMillisecond);

// Writes the own sprite into a fresh temporary folder; false when it can't.
bool make_own_sprite()
{
    std::ifstream shipped(PARTICLE_IMAGE_PATH, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
    char folder[] = "/tmp/bench-sprite-XXXXXX";
    if (bytes.empty() || mkdtemp(folder) == nullptr) {
        return false;
    }
    bytes.back() = static_cast<char>(bytes.back() ^ 1);
    own_sprite = std::string(folder) + "/particle.bmp";
    std::ofstream(own_sprite, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!make_own_sprite()) {
        std::fprintf(stderr, "could not make a copy of %s\n", PARTICLE_IMAGE_PATH);
        return 1;
    }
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
    std::remove(own_sprite.c_str());
    std::remove(own_sprite.substr(0, own_sprite.rfind('/')).c_str());
    return 0;
}
