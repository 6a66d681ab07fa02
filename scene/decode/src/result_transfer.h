// How a decoding's result travels between processes: a fixed header, then
// the image's palette and rows, or the reason it failed. The decoding child
// writes it; the process reading it (the program) rebuilds the image, or
// makes a failure's result of its own when the child went astray.
#pragma once

#include "stream_io.h"

#include "scene/image_decode.h"

#include <SDL.h>

#include <chrono>
#include <string>
#include <vector>

// One whole result, as it travels.
using ResultBytes = std::vector<unsigned char>;

// The result of a decoding: the image, or, when it is null, the reason in
// SDL_GetError(). Empty for an image of a shape no result can carry.
ResultBytes encode_result(SDL_Surface* image);
// A failure's result.
ResultBytes error_result(const std::string& reason);

// The image a result holds, rebuilt in this process: the same size, pixel
// format (masks, palette) and pixel values. Null, with the reason in
// SDL_GetError(), for a failure's result, or an image this process cannot
// make a surface for.
SurfaceHandle image_from_result(const ResultBytes& result);

// The reading end of a result stream, read against a deadline. Meanwhile it
// passes on the first DECODER_MESSAGE_LINES lines that arrive on
// `message_fd` (the decoding child's standard error) to this process's
// standard error; -1 when there is no such stream.
class ResultReader {
public:
    ResultReader(int result_fd, int message_fd, std::chrono::steady_clock::time_point deadline);

    // Reads one whole result. False when the stream ended or failed first,
    // the deadline passed (timed_out() then says so), or what came is not a
    // result.
    bool read_result(ResultBytes& result);

    bool timed_out() const { return timed_out_; }

private:
    bool read(ResultBytes& into, std::size_t length);
    bool wait_for_result();
    void pass_messages_on();

    int result_fd_;
    int message_fd_;
    std::chrono::steady_clock::time_point deadline_;
    int lines_passed_ = 0;
    bool timed_out_ = false;
};
