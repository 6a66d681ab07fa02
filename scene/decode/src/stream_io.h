// Reading and writing the streams between the program, the decoder process
// and its decoding children.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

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

// The longest reason for a failure that travels.
constexpr std::uint32_t MAX_REASON_LENGTH = 4096;

enum class Wait { ready, deadline, failed };
// Waits until one of `fds` can be read (their revents say which), the
// deadline passes, or poll fails; interruptions are waited through.
Wait wait_readable(pollfd* fds, nfds_t count, std::chrono::steady_clock::time_point deadline);
// True when the wait ended with something to read; `timed_out` says
// whether it ended at the deadline instead.
inline bool became_readable(Wait outcome, bool& timed_out)
{
    timed_out = outcome == Wait::deadline;
    return outcome == Wait::ready;
}
