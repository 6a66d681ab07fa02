// The sprite decoder's start on POSIX systems: default crash signals, a
// bound on the libraries' messages, and SDL_image's codecs loaded before the
// sandbox shuts the way to any library.
#include "scene/decoder_start.h"

#include <SDL_image.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <initializer_list>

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

}  // namespace

void prepare_decoder_process()
{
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
}
