// The child of decode_in_child, made ahead of its work: forked, and waiting
// for the name of the file to decode. The decoder process keeps one ready,
// so that no fork is part of a decoding.
#pragma once

#include "result_transfer.h"

#include "scene/image_decode_isolated.h"

#include <sys/types.h>

#include <chrono>
#include <memory>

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

private:
    DecodingChild(pid_t pid, int request_fd, int result_fd, int message_fd);

    pid_t pid_;
    int request_fd_;
    int result_fd_;
    int message_fd_;
};
