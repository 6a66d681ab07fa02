// libFuzzer target for the sprite loader: every input is written to a file
// named particle.bmp, as the program names its sprite, and loaded with the
// real load_texture into a real GL context (an SDL window on the X display
// in DISPLAY). SDL_image picks the decoder from the file's contents; only
// BMP and PNG inputs are passed on, the formats a sprite should be made in.
// SDL_image's other decoders have faults of their own that are not the
// loader's (see README.md here), and inputs for them would only find those
// again and again.
#include "scene/texture.h"

#include <GL/gl.h>
#include <SDL.h>
#include <SDL_image.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string sprite_dir;
std::string sprite_path;

void remove_sprite_dir()
{
    std::remove(sprite_path.c_str());
    rmdir(sprite_dir.c_str());
}

[[noreturn]] void give_up(const char* what)
{
    std::fprintf(stderr, "sprite_fuzzer: %s: %s\n", what, SDL_GetError());
    std::abort();
}

bool is_sprite_format(const std::uint8_t* data, std::size_t size)
{
    SDL_RWops* source = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (source == nullptr) {
        return false;
    }
    const bool wanted = IMG_isBMP(source) != 0 || IMG_isPNG(source) != 0;
    SDL_RWclose(source);
    return wanted;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        give_up("SDL_Init failed");
    }
    if (SDL_SetVideoMode(64, 64, 32, SDL_OPENGL) == nullptr) {
        give_up("no GL video mode (is DISPLAY an X server with GLX?)");
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/sprite-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("sprite_fuzzer: mkdtemp");
        std::abort();
    }
    sprite_dir = pattern;
    sprite_path = sprite_dir + "/particle.bmp";
    std::atexit(remove_sprite_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0x7FFFFFFF || !is_sprite_format(data, size)) {
        return -1;  // not kept in the corpus
    }
    std::FILE* file = std::fopen(sprite_path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::perror("sprite_fuzzer: writing the sprite file");
        std::abort();
    }

    const GLuint texture = load_texture(sprite_path.c_str());
    if (texture != 0) {
        // What the loader promises on success: a live texture, bound, and no
        // GL error left behind.
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        if (glIsTexture(texture) != GL_TRUE || static_cast<GLuint>(bound) != texture ||
            glGetError() != GL_NO_ERROR) {
            std::fprintf(stderr, "sprite_fuzzer: load_texture returned %u but left no sound texture\n", texture);
            std::abort();
        }
        glDeleteTextures(1, &texture);
    }
    while (glGetError() != GL_NO_ERROR) {
    }
    return 0;
}
