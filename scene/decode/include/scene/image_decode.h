// Decoding the sprite image with SDL_image so that no file, however damaged,
// can hang or crash the program: any image but the shipped sprite is decoded
// by the sprite decoder, a small sandboxed program installed beside this one
// (decoder/src/sprite_decoder.cpp), one process per image.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The most pixels a sprite image may have: 4096 x 4096, 64 MiB as the
// loader's RGBA buffer. A point sprite shows a few hundred pixels of it at
// most, while a file of a hundred bytes can claim a frame of a hundred
// million pixels, which would take seconds to turn into a texture. Such an
// image is refused where it was decoded, so its pixels never reach the
// program.
constexpr std::int64_t MAX_IMAGE_PIXELS = std::int64_t{4096} * 4096;

// How long a decoding may take, counted from the decoder's start. A sprite
// decodes in a few milliseconds, and even an image of a quarter of a
// gigapixel in well under this on a busy machine; a decoder still busy after
// this long has gone astray, and the program should reach its first frame
// within a few seconds all the same.
constexpr std::chrono::milliseconds DECODE_TIME_LIMIT{4000};

// The most address space the decoder may take: the largest image a sprite
// may be, as the decoders make it and as it is written out, many times over.
constexpr unsigned long long DECODER_ADDRESS_SPACE = 1ULL << 30;
// The most processor time it may take, in seconds: past the program's time
// limit, for a decoder nobody is waiting for any more.
constexpr unsigned long long DECODER_CPU_SECONDS = 8;

struct SurfaceRelease {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
// An SDL surface that is freed when its handle goes.
using SurfaceHandle = std::unique_ptr<SDL_Surface, SurfaceRelease>;

// Decodes an image file's bytes in this process as IMG_Load decodes the
// file (the same decoders, chosen the same way, the file name's extension
// as the type hint, and the same error texts), with two differences that
// keep damaged files from sending a decoder astray: a read past the end of
// the file yields zero bytes instead of leaving the reader's buffer as it
// was (SDL_image's PNG reader ignores short reads, and libpng then parses
// the same stale bytes for ever), and a PCX file whose lines are shorter
// than its width says is refused (SDL_image's PCX decoder would read past
// its line buffer). An image of more than MAX_IMAGE_PIXELS pixels is
// refused as well. Null on failure, with the reason in SDL_GetError().
SurfaceHandle decode_image_bytes(const std::vector<unsigned char>& bytes, const char* file_name);

// The program's decoding. The file is opened here; when it holds the sprite
// this program ships, byte for byte, those bytes are decoded in this process
// (the tests decode them on every build); any other file is handed to the
// sprite decoder as its standard input. Null on failure, with the reason in
// SDL_GetError(): the decoder's own, or why it could not start, or that it
// crashed, or that it ran past DECODE_TIME_LIMIT (it is then killed). The
// decoder has ended and been reaped when this returns.
SurfaceHandle decode_image(const char* file_name);

// Starts decode_image's work on the file ahead of time: call it first thing,
// so that the decoder runs while the program makes its window. The next
// decode_image of the same file finishes this decoding instead of starting
// another.
void start_image_decoding(const char* file_name);

// decode_image with the given decoder program and time limit, for the tests
// and benchmarks; decode_image runs image_decoder_path().
SurfaceHandle decode_image_with(const std::string& decoder, const char* file_name,
                                std::chrono::milliseconds time_limit);

// The sprite decoder beside this program, found through the program's own
// path, so that the build tree, an install tree moved anywhere and the
// package all find theirs. Empty when the program's path cannot be read.
std::string image_decoder_path();
