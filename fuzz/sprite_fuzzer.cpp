// libFuzzer target for the sprite loader: every input is written to a file
// named particle.bmp, as the program names its sprite, and loaded with the
// real load_texture into a real GL context (an SDL window on the X display
// in DISPLAY). SDL_image picks the decoder from the file's contents, so every
// format it reads under that name is fuzzed, through the same guarded
// decoding the program uses: a decoder that crashes or loops must cost the
// loader a reason, never the process or its time.
#include "scene/image_decode_isolated.h"
#include "scene/texture.h"
#include "tests/support/process_table.h"

#include <GL/gl.h>
#include <SDL.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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

// True when the decoding left no process behind, whatever the decoder did:
// this process has no child but the decoder process (if that still runs),
// and the decoder process has none left either once it has reaped the
// spent one, which it does right after sending the result.
bool no_decoding_left()
{
    const pid_t decoder = image_decoder_pid();
    for (const pid_t child : children_of(getpid())) {
        if (child != decoder) {
            return false;
        }
    }
    if (decoder < 0) {
        return true;
    }
    for (int wait = 0; wait < 200 && !children_of(decoder).empty(); ++wait) {
        usleep(10000);
    }
    return children_of(decoder).empty();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    start_image_decoder(nullptr);  // first, as the program does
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
    if (size > 0x7FFFFFFF) {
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
    if (!no_decoding_left()) {
        std::fprintf(stderr, "sprite_fuzzer: the decoding left a process behind\n");
        std::abort();
    }
    return 0;
}
