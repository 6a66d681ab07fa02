// The sprite decoder: decodes the image on its standard input as the
// program's own decoding would (decode_image_bytes), and writes it on its
// standard output (decoder_output.h); or, when it cannot, the reason, on one
// line, and ends with status 1. The program starts it for every load of an
// image other than the shipped sprite:
//
//     sprite_decoder FILE_NAME < FILE
//
// FILE_NAME gives the decoding its type hint, as IMG_Load takes it from a
// file's name. The decoder runs confined (decoder_sandbox.h): from before
// the first byte of the image is read it can only read that, allocate
// memory, write its output and end, so an image made to take it over gains
// nothing.
#include "scene/decoder_output.h"
#include "scene/decoder_sandbox.h"
#include "scene/decoder_start.h"
#include "scene/image_decode.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace {

// Ends the decoder at once: there is nothing to tidy in a process that
// ends, and the sandbox would refuse what some libraries do at exit.
[[noreturn]] void fail(const std::string& reason)
{
    const std::string line = reason + "\n";
    if (write(STDOUT_FILENO, line.data(), static_cast<unsigned>(line.size())) < 0) {
        _exit(2);
    }
    _exit(1);
}

std::vector<unsigned char> read_input()
{
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    for (;;) {
        const auto got = read(STDIN_FILENO, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // The end; or a file that cannot be read (a folder), or a FIFO
            // with nothing to read yet, which end there too.
            return bytes;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const char* file_name = argc > 1 ? argv[1] : "";
    prepare_decoder_process();
    const std::string refusal = confine_decoder();
    if (!refusal.empty()) {
        fail(refusal);
    }
    SurfaceHandle image;
    try {
        image = decode_image_bytes(read_input(), file_name);
    } catch (const std::bad_alloc&) {
        fail("The image file is too large to read");
    }
    if (image == nullptr) {
        fail(SDL_GetError());
    }
    _exit(write_decoded_image(STDOUT_FILENO, image.get()) ? 0 : 1);
}
