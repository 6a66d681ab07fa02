#include "scene/image_decode_isolated.h"

#include "descriptor.h"
#include "result_transfer.h"

#include <SDL.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

const char* const DECODER_CRASHED = "The image decoder crashed on this file";

std::string decoder_timed_out(std::chrono::milliseconds time_limit)
{
    const long long ms = time_limit.count();
    const std::string amount =
        ms % 1000 == 0 ? std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds") : std::to_string(ms) + " ms";
    return "The image decoder ran for more than " + amount + " and was stopped";
}

namespace {

// The child's whole work: decode, write the result, end. It must not touch
// anything the parent shares with it (an X connection, a GL driver and its
// threads, which the child does not have): no exit handlers, no stdio.
[[noreturn]] void run_decoder(const char* file_name, ImageDecoder decoder, pid_t parent, int result_fd,
                              int message_fd)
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
    SurfaceHandle image = decoder(file_name);
    _exit(send_decoded(result_fd, image.get()) ? 0 : 1);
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

}  // namespace

SurfaceHandle decode_in_child(const char* file_name, ImageDecoder decoder, std::chrono::milliseconds time_limit)
{
    Descriptor result_read, result_write, message_read, message_write;
    if (!make_pipe(result_read, result_write) || !make_pipe(message_read, message_write)) {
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
        run_decoder(file_name, decoder, parent, result_write.get(), message_write.get());
    }
    result_write.reset();
    message_write.reset();

    ResultReader reader(result_read.get(), message_read.get(), std::chrono::steady_clock::now() + time_limit);
    SurfaceHandle image;
    std::string reason;
    Received received = receive_decoded(reader, image, reason);
    // The child ends right after its result; anything else is not a result.
    if ((received == Received::error_text || received == Received::image) && !reader.read_end()) {
        received = Received::nothing;
    }
    if (received != Received::error_text && received != Received::image) {
        kill(child, SIGKILL);  // it may be looping, or still writing what we refused
    }
    result_read.reset();
    message_read.reset();
    int status = 0;
    pid_t waited;
    do {
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // With SIGCHLD ignored the child is reaped without a status: the
    // complete result is then all there is to go by.
    const bool ended_well = waited < 0 ? errno == ECHILD : WIFEXITED(status) && WEXITSTATUS(status) == 0;

    switch (received) {
    case Received::image:
        if (ended_well) {
            return image;
        }
        break;
    case Received::error_text:
        if (ended_well) {
            SDL_SetError("%s", reason.c_str());
            return nullptr;
        }
        break;
    case Received::refused:
        SDL_SetError("%s", reason.c_str());
        return nullptr;
    case Received::nothing:
        break;
    }
    if (reader.timed_out()) {
        SDL_SetError("%s", decoder_timed_out(time_limit).c_str());
    } else {
        SDL_SetError("%s", DECODER_CRASHED);
    }
    return nullptr;
}
