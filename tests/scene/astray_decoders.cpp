/*
 * Decoders that each go wrong in one way a real decoder can: a raised SIGSEGV, an abort, an exit
 * with no result, an endless wait, an SDL error, or a flood of standard-error lines before an
 * error.
 */
#include "tests/scene/astray_decoders.h"

#include "scene/image_decode_isolated.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

SurfaceHandle crashing_decoder(const char* /*file_name*/)
{
    std::raise(SIGSEGV);
    return nullptr;
}

SurfaceHandle aborting_decoder(const char* /*file_name*/)
{
    std::abort();
}

SurfaceHandle exiting_decoder(const char* /*file_name*/)
{
    std::_Exit(0);
}

SurfaceHandle looping_decoder(const char* /*file_name*/)
{
    for (;;) {
        // pause returns only after a caught signal, so the loop keeps the process waiting until it
        // is killed.
        pause();
    }
}

SurfaceHandle failing_decoder(const char* /*file_name*/)
{
    SDL_SetError("Not an image: %d", 42);
    return nullptr;
}

SurfaceHandle flooding_decoder(const char* /*file_name*/)
{
    for (int i = 0; i < 100000; ++i) {
        std::fprintf(stderr, "warning %d\n", i);
    }
    SDL_SetError("gave up");
    return nullptr;
}

std::string passed_on_flood()
{
    std::string lines;
    // Rebuilds the lines as flooding_decoder prints them, from "warning 0" to "warning N-1" with N
    // being DECODER_MESSAGE_LINES.
    for (int i = 0; i < DECODER_MESSAGE_LINES; ++i) {
        lines += "warning " + std::to_string(i) + "\n";
    }
    return lines;
}
