#include "scene/image_decode_isolated.h"

#include "decoding_child.h"
#include "descriptor.h"
#include "result_transfer.h"

#include <SDL.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

const char* const DECODER_CRASHED = "The image decoder crashed on this file";

std::string decoder_timed_out(std::chrono::milliseconds time_limit)
{
    const long long ms = time_limit.count();
    const std::string amount =
        ms % 1000 == 0 ? std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds") : std::to_string(ms) + " ms";
    return "The image decoder ran for more than " + amount + " and was stopped";
}

namespace {

// The child's whole work: wait for a file name, decode, write the result,
// end. It must not touch anything the parent shares with it (an X
// connection, a GL driver and its threads, which the child does not have):
// no exit handlers, no stdio.
[[noreturn]] void run_decoder(ImageDecoder decoder, pid_t parent, int request_fd, int result_fd, int message_fd)
{
    // A decoder looping for ever must not outlive the process that would
    // stop it, even one killed outright.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(1);
    }
    // A fatal signal ends the child plainly, without the handlers of the
    // parent's libraries, which might reach for shared state. Ctrl-C in the
    // terminal ends it too, whatever its parent does with that.
    for (int signal_number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGPIPE, SIGINT}) {
        signal(signal_number, SIG_DFL);
    }
    if (dup2(message_fd, STDERR_FILENO) < 0) {
        _exit(1);
    }
    std::string file_name;
    if (!receive_file_name(request_fd, file_name)) {
        _exit(0);  // no work came: the parent has gone, or let it go
    }
    SurfaceHandle image = decoder(file_name.c_str());
    const ResultBytes result = encode_result(image.get());
    const bool sent = !result.empty() && send_all(result_fd, result.data(), result.size());
    // The end of the result, without waiting for the process to be torn down.
    close(result_fd);
    _exit(sent ? 0 : 1);
}

bool make_pipe(Descriptor& read_end, Descriptor& write_end)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    return true;
}

// A socket pair where a pipe would do, for the sender's sake: a send to a
// process that has died fails, where a write to its pipe would raise
// SIGPIPE.
bool make_socket_pair(Descriptor& read_end, Descriptor& write_end)
{
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        return false;
    }
    read_end.reset(fds[0]);
    write_end.reset(fds[1]);
    return true;
}

}  // namespace

std::unique_ptr<DecodingChild> DecodingChild::start(ImageDecoder decoder)
{
    Descriptor request_read, request_write, result_read, result_write, message_read, message_write;
    if (!make_socket_pair(request_read, request_write) || !make_socket_pair(result_read, result_write) ||
        !make_pipe(message_read, message_write)) {
        SDL_SetError("Couldn't start the image decoder: %s", std::strerror(errno));
        return nullptr;
    }
    // Lines still in the buffer would be written again by a child that
    // somehow ended through exit().
    std::fflush(stdout);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) {
        SDL_SetError("Couldn't start the image decoder: %s", std::strerror(errno));
        return nullptr;
    }
    if (child == 0) {
        run_decoder(decoder, parent, request_read.get(), result_write.get(), message_write.get());
    }
    return std::unique_ptr<DecodingChild>(
        new DecodingChild(child, request_write.release(), result_read.release(), message_read.release()));
}

DecodingChild::DecodingChild(pid_t pid, int request_fd, int result_fd, int message_fd)
    : pid_(pid), request_fd_(request_fd), result_fd_(result_fd), message_fd_(message_fd)
{
}

DecodingChild::~DecodingChild()
{
    // A child still waiting for work ends when its request line closes; one
    // that handed back its result is ending already; one that went astray
    // has been killed.
    for (const int fd : {request_fd_, result_fd_, message_fd_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

ResultBytes collect_result(pid_t child, int result_fd, int message_fd, std::chrono::steady_clock::time_point deadline,
                           std::chrono::milliseconds time_limit)
{
    ResultReader reader(result_fd, message_fd, deadline);
    ResultBytes result;
    if (reader.read_result(result)) {
        return result;
    }
    // It may be looping, or still writing what was refused.
    kill(child, SIGKILL);
    return error_result(reader.timed_out() ? decoder_timed_out(time_limit) : DECODER_CRASHED);
}

ResultBytes DecodingChild::decode(const char* file_name, std::chrono::milliseconds time_limit)
{
    const auto deadline = std::chrono::steady_clock::now() + time_limit;
    if (!send_file_name(request_fd_, file_name)) {
        kill(pid_, SIGKILL);
        return error_result(DECODER_CRASHED);
    }
    return collect_result(pid_, result_fd_, message_fd_, deadline, time_limit);
}

bool DecodingChild::hand_over(const char* file_name, int& result_fd, int& message_fd)
{
    if (!send_file_name(request_fd_, file_name)) {
        kill(pid_, SIGKILL);
        return false;
    }
    result_fd = result_fd_;
    message_fd = message_fd_;
    result_fd_ = message_fd_ = -1;
    return true;
}

SurfaceHandle decode_in_child(const char* file_name, ImageDecoder decoder, std::chrono::milliseconds time_limit)
{
    ResultBytes result;
    {
        const std::unique_ptr<DecodingChild> child = DecodingChild::start(decoder);
        if (child == nullptr) {
            return nullptr;
        }
        result = child->decode(file_name, time_limit);
    }  // the child reaped
    return image_from_result(result);
}
