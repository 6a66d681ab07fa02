// Decoding an image file into an SDL surface with SDL_image, guarded so that
// no file, however damaged, can hang or crash the program that asked.
#pragma once

#include <SDL.h>

#include <memory>

struct SurfaceRelease {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
// An SDL surface that is freed when its handle goes.
using SurfaceHandle = std::unique_ptr<SDL_Surface, SurfaceRelease>;

// Decodes the file in this process as IMG_Load does (the same decoders, chosen
// the same way, and the same error texts), with two differences that keep
// damaged files from sending a decoder astray: a read past the end of the
// file yields zero bytes instead of leaving the reader's buffer as it was
// (SDL_image's PNG reader ignores short reads, and libpng then parses the
// same stale bytes for ever), and a PCX file whose lines are shorter than
// its width says is refused (SDL_image's PCX decoder would read past its
// line buffer). Null on failure, with the reason in SDL_GetError().
SurfaceHandle decode_image_here(const char* file_name);

// The decoding the sprite loader uses. Where the platform has processes it
// runs decode_image_here in a child process with a time limit, so that a
// decoder that crashes or loops ends as a failure with a reason of ours
// (image_decode_isolated.h); elsewhere it is decode_image_here itself
// (image_decode_direct.cpp). Null on failure, with the reason in
// SDL_GetError().
SurfaceHandle decode_image(const char* file_name);

// Makes ready for decode_image, where the platform has processes: starts the
// small process that forks the decoding children from then on. Call it
// first thing, before the video mode is set; without it decode_image forks
// the calling process, which costs more once that holds a GL driver.
// Elsewhere it does nothing.
void start_image_decoder();
