// The decoder process's answer to a file name from the program: the
// decoding child it handed the name to, and the child's two ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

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
