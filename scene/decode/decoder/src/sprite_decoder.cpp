// The sprite decoder: decodes the image on its standard input as the
// program's own decoding would (decode_image_bytes), and writes it on its
// standard output (decoder_output.h); or, when it cannot, the reason, on one
// line, and ends with status 1. The program starts it for every load of an
// image other than the shipped sprite:
//
//     sprite_decoder FILE_NAME < FILE
//
// FILE_NAME gives SDL_image its type hint, as IMG_Load takes it from a file's
// name. The decoder runs sandboxed (decoder_sandbox.h): from before the
// first byte of the image is read it can only read that, allocate memory,
// write its output and end, so an image made to take it over gains nothing.
#include "scene/decoder_output.h"
#include "scene/decoder_sandbox.h"
#include "scene/image_decode.h"

#include <SDL_image.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

// How many lines of the libraries' messages on standard error are passed
// on. A decoder looping on a damaged file can print the same warning
// hundreds of thousands of times a second, into the user's journal when the
// program runs from the menu.
constexpr int MESSAGE_LINES = 20;
int message_lines_passed = 0;

ssize_t pass_first_lines(void* /*cookie*/, const char* data, std::size_t size)
{
    std::size_t pass = 0;
    while (pass < size && message_lines_passed < MESSAGE_LINES) {
        if (data[pass++] == '\n') {
            ++message_lines_passed;
        }
    }
    if (pass > 0 && write(STDERR_FILENO, data, pass) < 0) {
        message_lines_passed = MESSAGE_LINES;  // nowhere to pass them on to
    }
    return static_cast<ssize_t>(size);
}

// Ends the decoder at once: there is nothing to tidy in a process that
// ends, and the sandbox would refuse what some libraries do at exit.
[[noreturn]] void fail(const std::string& reason)
{
    const std::string line = reason + "\n";
    if (write(STDOUT_FILENO, line.data(), line.size()) < 0) {
        _exit(2);
    }
    _exit(1);
}

std::vector<unsigned char> read_input()
{
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof chunk);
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
    // A crash ends the decoder by its signal, which the program reports as
    // one: a sanitizer's handler would end it with a status of its own.
    for (const int signal_number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
        signal(signal_number, SIG_DFL);
    }
    // The libraries' messages go through stdio's stderr, which from here
    // passes on their first lines only.
    static const cookie_io_functions_t first_lines = {nullptr, pass_first_lines, nullptr, nullptr};
    if (FILE* messages = fopencookie(nullptr, "w", first_lines)) {
        setvbuf(messages, nullptr, _IONBF, 0);
        stderr = messages;
    }
    // Every codec is loaded now, while libraries can still be opened, and
    // SDL's error text made.
    IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG | IMG_INIT_TIF | IMG_INIT_WEBP);
    SDL_ClearError();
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
