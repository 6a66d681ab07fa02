// What one decoding of a sprite costs, three ways: in this process (the
// decoders alone, from the file's bytes); the shipped sprite, which the
// program knows byte for byte and decodes in its own process; and any other
// image (a copy of the shipped one with a pixel changed) by the sprite
// decoder, a process started for it, as the program's reload after a resize
// does. Run it with an X display: it then sets a GL video mode first, so
// that it starts the decoder from a process holding a GL driver, as the
// program does. scripts/time-start-up times the program's first decoding,
// at its start-up.
#include "scene/image_decode.h"

#include <GL/gl.h>
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string DECODER = LORENZ_FLIGHT_SPRITE_DECODER;

// A sprite of the shipped one's size and format that is not the shipped
// one: its last byte, a pixel's, changed.
std::string own_sprite;

void expect_image(benchmark::State& state, const SurfaceHandle& image)
{
    if (image == nullptr) {
        state.SkipWithError(SDL_GetError());
    }
}

std::vector<unsigned char> read_file(const char* path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    std::vector<unsigned char> bytes(file ? static_cast<std::size_t>(file.tellg()) : 0);
    file.seekg(0);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

void BM_DecodeInThisProcess(benchmark::State& state)
{
    for (auto _ : state) {
        expect_image(state, decode_image_bytes(read_file(PARTICLE_IMAGE_PATH), PARTICLE_IMAGE_PATH));
    }
}
BENCHMARK(BM_DecodeInThisProcess)->Unit(benchmark::kMillisecond);

void BM_DecodeTheShippedSprite(benchmark::State& state)
{
    for (auto _ : state) {
        expect_image(state, decode_image_with(DECODER, PARTICLE_IMAGE_PATH, DECODE_TIME_LIMIT));
    }
}
BENCHMARK(BM_DecodeTheShippedSprite)->Unit(benchmark::kMillisecond);

void BM_DecodeByTheSpriteDecoder(benchmark::State& state)
{
    for (auto _ : state) {
        expect_image(state, decode_image_with(DECODER, own_sprite.c_str(), DECODE_TIME_LIMIT));
    }
}
BENCHMARK(BM_DecodeByTheSpriteDecoder)->Unit(benchmark::kMillisecond);

// Writes the own sprite into a fresh temporary folder; false when it can't.
bool make_own_sprite()
{
    std::vector<unsigned char> bytes = read_file(PARTICLE_IMAGE_PATH);
    char folder[] = "/tmp/bench-sprite-XXXXXX";
    if (bytes.empty() || mkdtemp(folder) == nullptr) {
        return false;
    }
    bytes.back() ^= 1;
    own_sprite = std::string(folder) + "/particle.bmp";
    std::ofstream(own_sprite, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!make_own_sprite()) {
        std::fprintf(stderr, "could not make a copy of %s\n", PARTICLE_IMAGE_PATH);
        return 1;
    }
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
