// What the sprite decoder writes on its standard output, and what the
// program makes of how it ended. On success the decoder ends with status 0
// after the decoded image: a header (size, pixel format and palette size),
// the palette (four bytes a colour), then the rows, top row first, each
// width x bytes per pixel bytes. On failure it ends with a non-zero status
// after one line, the reason.
#pragma once

#include "scene/image_decode.h"

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// The reasons given when the decoder did not say one itself.
extern const char* const DECODER_CRASHED;
// A decoder that ended with status 127 having written nothing: the end of
// posix_spawn's child that could not start it, where posix_spawn itself
// could not tell (under qemu-user, where an arm64 decoder cannot be started
// without binfmt). The decoder never ends with that status itself.
extern const char* const DECODER_NOT_RUN;
std::string decoder_timed_out(std::chrono::milliseconds time_limit);

// Adds a piece of a running decoder's output to what has come of it; false,
// adding nothing, when that would pass the most a decoder may write (the
// header, a whole palette and the largest image a sprite may be), and the
// decoder is to be stopped. As soon as the whole header has come, room is
// made for all the output it announces at once, rather than copy after copy
// of a growing buffer, which would need twice the room of the image.
bool append_decoder_output(std::vector<unsigned char>& output, const unsigned char* data, std::size_t size);

// Writes the image as the decoder's output; false when it cannot be written
// (the reader has gone) or no reader could rebuild it.
bool write_decoded_image(int fd, SDL_Surface* image);

// How a decoder ended, as the platform saw it, and what it wrote.
struct DecoderEnd {
    enum class How {
        exited,               // on its own, with `status`
        crashed,              // a signal, or an exception, ended it
        stopped_at_deadline,  // it was still running at the deadline
    };
    How how = How::exited;
    int status = 0;
    bool wrote_too_much = false;  // stopped once append_decoder_output refused its output
    std::vector<unsigned char> output;
};

// The image the decoder wrote, rebuilt in this process: the same size, pixel
// format (masks, palette) and pixel values. Null, with the reason in
// SDL_GetError(): the decoder's own line; DECODER_CRASHED; DECODER_NOT_RUN;
// decoder_timed_out(time_limit) when it was stopped at the deadline;
// otherwise what was wrong with its end or its output.
SurfaceHandle image_from_decoder_end(const DecoderEnd& end, std::chrono::milliseconds time_limit);
