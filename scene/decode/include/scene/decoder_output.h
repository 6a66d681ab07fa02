// What the sprite decoder writes on its standard output, and how the program
// reads it. On success the decoder ends with status 0 after the decoded
// image: a header (size, pixel format and palette size), the palette (four
// bytes a colour), then the rows, top row first, each width x bytes per
// pixel bytes. On failure it ends with a non-zero status after one line, the
// reason.
#pragma once

#include "scene/image_decode.h"

#include <sys/types.h>

#include <chrono>
#include <string>

// The reasons given when the decoder did not say one itself.
extern const char* const DECODER_CRASHED;
// A decoder that ended with status 127 having written nothing: the end of
// posix_spawn's child that could not start it, where posix_spawn itself
// could not tell (under qemu-user, where an arm64 decoder cannot be started
// without binfmt). The decoder never ends with that status itself.
extern const char* const DECODER_NOT_RUN;
std::string decoder_timed_out(std::chrono::milliseconds time_limit);

// Writes the image as the decoder's output; false when it cannot be written
// (the reader has gone) or no reader could rebuild it.
bool write_decoded_image(int fd, SDL_Surface* image);

// Reads a running decoder's output until it ends, reaps the decoder and
// gives back the image it wrote, rebuilt in this process: the same size,
// pixel format (masks, palette) and pixel values. Null, with the reason in
// SDL_GetError(): the decoder's own line; DECODER_CRASHED when a signal
// ended it; DECODER_NOT_RUN; decoder_timed_out(time_limit) when it was
// still running at the deadline (it is killed then); otherwise what was
// wrong with its end or its output. No process is left when this returns.
SurfaceHandle collect_decoded_image(pid_t decoder, int output_fd, std::chrono::steady_clock::time_point deadline,
                                    std::chrono::milliseconds time_limit);
