// How a decoding's outcome travels between processes: a fixed header, then
// the image's palette and rows, or the reason it failed. The decoding child
// writes it to its parent, and the decoder process to the program.
#pragma once

#include "scene/image_decode.h"

#include <SDL.h>

#include <chrono>
#include <cstddef>
#include <string>

// Writes all of it, going on after interruptions. False when the other end
// is gone or another error stops it.
bool write_all(int fd, const void* data, std::size_t length);

// Writes the outcome of a decoding: the image, or, when it is null, the
// reason in SDL_GetError(). False when it could not all be written, or the
// image has a shape no result can carry.
bool send_decoded(int fd, SDL_Surface* image);

// The reading end of a result, read against a deadline. Meanwhile it passes
// on the first DECODER_MESSAGE_LINES lines that arrive on `message_fd` (the
// decoding child's standard error) to this process's standard error; -1
// when there is no such stream.
class ResultReader {
public:
    ResultReader(int result_fd, int message_fd, std::chrono::steady_clock::time_point deadline);

    // Fills `data`. False when the stream ended first or the deadline passed
    // (timed_out() then says so).
    bool read(void* data, std::size_t length);

    // Waits until the writer closes its end (a decoding child ends right
    // after its result). False when it writes more, or the deadline passes.
    bool read_end();

    bool timed_out() const { return timed_out_; }

private:
    bool wait_for_result();
    void pass_messages_on();

    int result_fd_;
    int message_fd_;
    std::chrono::steady_clock::time_point deadline_;
    int lines_passed_ = 0;
    bool timed_out_ = false;
};

enum class Received {
    nothing,     // no complete result: the writer died, or ran out of time
    error_text,  // the decoder's reason for failing, in `reason`
    image,       // in `image`
    refused,     // an image this process cannot make a surface for (SDL's reason is in `reason`)
};

// Reads one result, and rebuilds an image in this process: the same size,
// pixel format (masks, palette) and pixel values.
Received receive_decoded(ResultReader& reader, SurfaceHandle& image, std::string& reason);
