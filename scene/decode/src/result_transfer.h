// How a decoding's result travels between processes: a fixed header, then
// the image's palette and rows, or the reason it failed. The decoding child
// writes it to its parent; the decoder process passes it on to the program
// as it came, or one of its own when the child went astray.
#pragma once

#include "scene/image_decode.h"

#include <SDL.h>

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Sends all of it on a socket, going on after interruptions. False when the
// other end is gone or another error stops it; without the SIGPIPE a write
// would raise then: the process at the other end may have died, and the one
// sending must not go with it.
bool send_all(int socket, const void* data, std::size_t length);

// Reads exactly `length` bytes, going on after interruptions. False when
// the stream ends first or fails.
bool read_all(int fd, void* data, std::size_t length);

// A file name as the decoding processes pass it on: its length in four
// bytes (this machine's order), then the name.
constexpr std::uint32_t MAX_NAME_LENGTH = 1 << 16;
bool send_file_name(int socket, const char* file_name);
// False when the stream ended or failed, or the length is past MAX_NAME_LENGTH.
bool receive_file_name(int fd, std::string& file_name);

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

// The decoder process's answer to a file name: the decoding child it handed
// the name to, by its process id, and the child's two ends (its result, and
// its standard error), passed on as file descriptors; or, when it could
// make no child, the reason.
bool send_child_ends(int socket, pid_t child, int result_fd, int message_fd);
bool send_no_child(int socket, const std::string& reason);

struct ChildEnds {
    pid_t pid = -1;  // -1 when there is no child: the reason says why
    int result_fd = -1;
    int message_fd = -1;
    std::string reason;
};
// Reads the answer, waiting until the deadline. False when none came: the
// decoder process ended, or was silent until the deadline (`timed_out` then
// says so), or what came is no answer. The caller owns the ends.
bool receive_child_ends(int socket, std::chrono::steady_clock::time_point deadline, ChildEnds& ends,
                        bool& timed_out);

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
