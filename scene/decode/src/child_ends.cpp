/*
 * Carries the decoder process's answer to a file name over a Unix socket as one fixed HandOver
 * record, with either two descriptors attached as SCM_RIGHTS data or a reason text sent after it.
 * send_child_ends and send_no_child fill the record and share send_hand_over. receive_child_ends
 * waits for the socket until the deadline, takes any descriptors and completes the record. It
 * checks the record before handing the caller either the ends or the reason.
 */
#include "child_ends.h"

#include "stream_io.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// What the decoder process answers first; the two ends travel with it, or
// the reason follows it.
struct HandOver {
    std::uint32_t tag;
    // A positive child comes with exactly two descriptors; zero comes with a reason of text_length
    // bytes instead.
    std::int32_t child;  // the child's process id, or 0: no child
    std::uint32_t text_length;
};
constexpr std::uint32_t HAND_OVER_TAG = 0x4C464432;

bool send_hand_over(int socket, const HandOver& hand_over, const int* fds, int fd_count)
{
    // iovec takes a non-const pointer, but sendmsg only reads the record.
    iovec data = {const_cast<HandOver*>(&hand_over), sizeof hand_over};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    // Room for two descriptors, the most any answer carries.
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    if (fd_count > 0) {
        message.msg_control = control;
        // With two descriptors this is CMSG_SPACE(8) on a platform with 4-byte ints.
        message.msg_controllen = CMSG_SPACE(fd_count * sizeof(int));
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(fd_count * sizeof(int));
        std::memcpy(CMSG_DATA(header), fds, fd_count * sizeof(int));
    }
    ssize_t sent;
    do {
        sent = sendmsg(socket, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        return false;
    }
    // The descriptors went with the first byte; the rest goes as it can.
    const auto* rest = reinterpret_cast<const unsigned char*>(&hand_over) + sent;
    // sendmsg may send only part of the record, say 4 of its 12 bytes; the remaining 8 follow as
    // plain data.
    return send_all(socket, rest, sizeof hand_over - static_cast<std::size_t>(sent));
}

}  // namespace

bool send_child_ends(int socket, pid_t child, int result_fd, int message_fd)
{
    const HandOver hand_over = {HAND_OVER_TAG, static_cast<std::int32_t>(child), 0};
    const int fds[2] = {result_fd, message_fd};
    return send_hand_over(socket, hand_over, fds, 2);
}

bool send_no_child(int socket, const std::string& reason)
{
    const HandOver hand_over = {HAND_OVER_TAG, 0,
                                static_cast<std::uint32_t>(std::min<std::size_t>(reason.size(), MAX_REASON_LENGTH))};
    return send_hand_over(socket, hand_over, nullptr, 0) && send_all(socket, reason.data(), hand_over.text_length);
}

bool receive_child_ends(int socket, std::chrono::steady_clock::time_point deadline, ChildEnds& ends,
                        bool& timed_out)
{
    // Reset first, so that after any false return pid is -1 and no descriptor is held.
    ends = ChildEnds{};
    pollfd answer = {socket, POLLIN, 0};
    if (!became_readable(wait_readable(&answer, 1, deadline), timed_out)) {
        return false;
    }
    HandOver hand_over{};
    iovec data = {&hand_over, sizeof hand_over};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do {
        // MSG_CMSG_CLOEXEC makes the received descriptors close-on-exec, so processes started
        // later do not inherit them.
        got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    std::vector<int> fds;
    // Descriptors are gathered even from a failed or short read, so the rejection below can close
    // them.
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
            // For two descriptors, CMSG_LEN(8) minus CMSG_LEN(0) is 8 bytes, which gives a count
            // of 2.
            const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            const std::size_t at = fds.size();
            fds.resize(at + count);
            std::memcpy(fds.data() + at, CMSG_DATA(header), count * sizeof(int));
        }
    }
    // A got of 0 means the decoder process closed its end, and the answer is not whole.
    const bool whole = got > 0 && read_all(socket, reinterpret_cast<unsigned char*>(&hand_over) + got,
                                           sizeof hand_over - static_cast<std::size_t>(got));
    const bool with_ends = hand_over.child > 0 && fds.size() == 2;
    // Any mismatch rejects the answer and closes every received descriptor, so none leaks to the
    // caller.
    if (!whole || hand_over.tag != HAND_OVER_TAG || (hand_over.child > 0 && !with_ends) ||
        (hand_over.child <= 0 && (!fds.empty() || hand_over.text_length > MAX_REASON_LENGTH))) {
        for (const int fd : fds) {
            close(fd);
        }
        return false;
    }
    if (with_ends) {
        ends.pid = hand_over.child;
        ends.result_fd = fds[0];
        ends.message_fd = fds[1];
        return true;
    }
    // The reason follows the record; a short read returns false.
    ends.reason.resize(hand_over.text_length);
    return read_all(socket, ends.reason.data(), ends.reason.size());
}
