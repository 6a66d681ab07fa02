// libFuzzer target for the sprite loader: every input is written to a file
// named particle.bmp, as the program names its sprite, decoded by the sprite
// decoder's own code (its main, run in a child process of this one with the
// file as its standard input, sandbox and all), read back as the program
// reads the decoder's output, and made into a texture by the real loader in
// a real GL context (an SDL window on the X display in DISPLAY). SDL_image
// picks the decoder from the file's contents, so every format it reads under
// that name is fuzzed: a decoder that crashes or loops must cost the loader
// a reason, never the process or its time.
#include "scene/decoder_output.h"
#include "scene/decoder_run_posix.h"
#include "scene/image_decode.h"
#include "scene/texture.h"

#include <GL/gl.h>
#include <SDL.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

int sprite_decoder_main(int argc, char** argv);  // the decoder's main, renamed in this build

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

// The decoding as the program has it done: the decoder's main on the file
// as its standard input, its output read until it ends, the decoder reaped.
SurfaceHandle decode_in_child()
{
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        give_up("no pipe");
    }
    const pid_t decoder = fork();
    if (decoder < 0) {
        give_up("no child process");
    }
    if (decoder == 0) {
        const int image = open(sprite_path.c_str(), O_RDONLY | O_NONBLOCK);
        if (image < 0 || dup2(image, STDIN_FILENO) < 0 || dup2(output[1], STDOUT_FILENO) < 0) {
            _exit(1);
        }
        close_range(STDERR_FILENO + 1, ~0U, 0);
        char name[] = "sprite_decoder";
        char file_name[] = "particle.bmp";
        char* arguments[] = {name, file_name, nullptr};
        _exit(sprite_decoder_main(2, arguments));
    }
    close(output[1]);
    const DecoderRunHandle run = decoder_run_of(decoder, output[0]);
    const DecoderEnd end = collect_decoder_end(*run, std::chrono::steady_clock::now() + DECODE_TIME_LIMIT);
    return image_from_decoder_end(end, DECODE_TIME_LIMIT);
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
    if (size > 0x7FFFFFFF) {
        return -1;  // not kept in the corpus
    }
    std::FILE* file = std::fopen(sprite_path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::perror("sprite_fuzzer: writing the sprite file");
        std::abort();
    }

    const GLuint texture = texture_from_image(decode_in_child());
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
    if (waitpid(-1, nullptr, WNOHANG) >= 0 || errno != ECHILD) {
        std::fprintf(stderr, "sprite_fuzzer: the decoding left a process behind\n");
        std::abort();
    }
    return 0;
}
