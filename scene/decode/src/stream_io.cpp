/*
 * Moves bytes along the streams between processes with plain POSIX calls, each looping until the
 * whole length is done or a call fails for a reason other than an interruption. send_file_name and
 * receive_file_name frame a name as a four-byte length and then its characters, built on send_all
 * and read_all. wait_readable works out the time left again before each poll, so an interrupted or
 * early poll never stretches the deadline.
 */
#include "stream_io.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

bool send_all(int socket, const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        const ssize_t sent = send(socket, bytes, length, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += sent;
        length -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool read_all(int fd, void* data, std::size_t length)
{
    auto* bytes = static_cast<unsigned char*>(data);
    while (length > 0) {
        const ssize_t got = ::read(fd, bytes, length);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A read of 0 is the end of the stream before `length` bytes came, so it fails like an
        // error.
        if (got <= 0) {
            return false;
        }
        bytes += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

bool send_file_name(int socket, const char* file_name)
{
    const auto length = static_cast<std::uint32_t>(std::strlen(file_name));
    if (length > MAX_NAME_LENGTH) {
        return false;
    }
    // The name "a.png" goes out as four bytes holding 5, then its five characters, with no
    // terminating zero.
    std::string message(sizeof length, '\0');
    std::memcpy(message.data(), &length, sizeof length);
    message += file_name;
    return send_all(socket, message.data(), message.size());
}

bool receive_file_name(int fd, std::string& file_name)
{
    std::uint32_t length = 0;
    // The length is checked before the string is sized, so a bad prefix cannot ask for a huge
    // allocation.
    if (!read_all(fd, &length, sizeof length) || length > MAX_NAME_LENGTH) {
        return false;
    }
    file_name.assign(length, '\0');
    return read_all(fd, file_name.data(), length);
}

Wait wait_readable(pollfd* fds, nfds_t count, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) {
            return Wait::deadline;
        }
        // The time left is rounded down to whole milliseconds, so one more is added: with 0.4 ms
        // left, poll waits 1 ms rather than 0 and does not return just short of the deadline.
        const int ready = poll(fds, count, static_cast<int>(left.count()) + 1);
        if (ready > 0) {
            return Wait::ready;
        }
        // A poll that timed out (0) or was interrupted goes round again, and the next round sees
        // whether the deadline has passed.
        if (ready < 0 && errno != EINTR) {
            return Wait::failed;
        }
    }
}
