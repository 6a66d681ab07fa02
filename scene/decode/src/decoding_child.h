// The child of decode_in_child, made ahead of its work: forked, and waiting
// for the name of the file to decode. The decoder process keeps one ready,
// so that no fork is part of a decoding.
#pragma once

#include "result_transfer.h"

#include "scene/image_decode_isolated.h"

#include <sys/types.h>

#include <chrono>
#include <memory>

// What a decoding child hands back on its two ends (its result, and its
// standard error, of which the first lines are passed on), read until the
// deadline: its own result, or one saying that it crashed (DECODER_CRASHED)
// or ran out of time (decoder_timed_out of `time_limit`), when it is
// killed. The child must not have been reaped yet, so that its process id
// still names it.
ResultBytes collect_result(pid_t child, int result_fd, int message_fd, std::chrono::steady_clock::time_point deadline,
                           std::chrono::milliseconds time_limit);

class DecodingChild {
public:
    // Forks the child. Null, with the reason in SDL_GetError(), when it
    // cannot be made.
    static std::unique_ptr<DecodingChild> start(ImageDecoder decoder);

    // Ends a child still waiting for work, and reaps the child.
    ~DecodingChild();
    DecodingChild(const DecodingChild&) = delete;
    DecodingChild& operator=(const DecodingChild&) = delete;

    // Hands the child the file name and gives back what came of it, the
    // time limit counted from the hand-over: the child's own result, or one
    // saying that it crashed (DECODER_CRASHED) or ran out of time
    // (decoder_timed_out; it is killed then). Once only. A child that
    // handed back its result may still be ending when this returns; it is
    // reaped when this object goes.
    ResultBytes decode(const char* file_name, std::chrono::milliseconds time_limit);

    // Hands the child the file name, and its two ends to the caller, who
    // reads them with collect_result and closes them. The child stays this
    // object's, to be reaped when it goes. False when the child cannot be
    // reached (it has died); the ends then stay here. Once only.
    bool hand_over(const char* file_name, int& result_fd, int& message_fd);

    pid_t pid() const { return pid_; }

private:
    DecodingChild(pid_t pid, int request_fd, int result_fd, int message_fd);

    pid_t pid_;
    int request_fd_;
    int result_fd_;
    int message_fd_;
};
