// Decoding an image file into an SDL surface with SDL_image, guarded so that
// no file, however damaged, can hang or crash the program that asked.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>

// The most pixels a sprite image may have: 4096 x 4096, 64 MiB as the
// loader's RGBA buffer. A point sprite shows a few hundred pixels of it at
// most, while a file of a hundred bytes can claim a frame of a hundred
// million pixels, which would take seconds to turn into a texture after
// the decoding's own time limit. The decoder's surface is refused where it
// was made, so that such pixels never reach the program.
constexpr std::int64_t MAX_IMAGE_PIXELS = std::int64_t{4096} * 4096;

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
// line buffer). An image of more than MAX_IMAGE_PIXELS pixels is refused as
// well. Null on failure, with the reason in SDL_GetError().
SurfaceHandle decode_image_here(const char* file_name);

// The decoding the sprite loader uses. Where the platform has processes it
// runs decode_image_here in a child process with a time limit, so that a
// decoder that crashes or loops ends as a failure with a reason of ours
// (image_decode_isolated.h), but for the file of the sprite this program
// ships, which it decodes in the calling process; elsewhere it is
// decode_image_here itself (image_decode_direct.cpp). Null on failure,
// with the reason in SDL_GetError().
SurfaceHandle decode_image(const char* file_name);

// Makes ready for decode_image, where the platform has processes: starts the
// small process that forks the decoding children from then on. Call it
// first thing, before the video mode is set; without it decode_image forks
// the calling process, which costs more once that holds a GL driver. When
// `first_file_name` (which may be null) holds the sprite this program ships,
// byte for byte, nothing is started: decode_image decodes those bytes in
// the calling process, needing no child. Elsewhere it does nothing.
void start_image_decoder(const char* first_file_name);
