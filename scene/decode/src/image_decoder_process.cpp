// The decoder process: forked once, early, while the program is still small,
// it forks a decoding child (decode_in_child) for each image the program
// asks for and sends back what came of it. Forking the program itself for
// each image would cost more: once the video mode is set, the program holds
// the GL driver, whose mappings a fork copies (about ten milliseconds with
// Mesa's llvmpipe, against well under one here).
#include "scene/image_decode_isolated.h"

#include "result_transfer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A request is the file name's length (four bytes, this machine's order)
// and then the name; the answer is a decoding result.
constexpr std::uint32_t MAX_NAME_LENGTH = 1 << 16;

struct DecoderProcess {
    pid_t pid = -1;
    int socket = -1;
    std::chrono::milliseconds time_limit = DECODE_TIME_LIMIT;
    pid_t program = -1;  // the process that started it, and the only one to stop it
};
DecoderProcess decoder_process;

bool read_all(int fd, void* data, std::size_t length)
{
    auto* bytes = static_cast<unsigned char*>(data);
    while (length > 0) {
        const ssize_t got = read(fd, bytes, length);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

// Sends without the SIGPIPE a write to a closed socket would raise: the
// decoder process may have gone, and the program must not go with it.
bool send_all(int fd, const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        const ssize_t sent = send(fd, bytes, length, MSG_NOSIGNAL);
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

// The decoder process's whole life: a request, a decoding child, an answer,
// until the program closes its end or ends.
[[noreturn]] void serve(int socket, pid_t program, ImageDecoder decoder, std::chrono::milliseconds time_limit)
{
    // Ends with the program, even one killed outright; its own decoding
    // child ends with it in turn (run_decoder).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != program) {
        _exit(0);
    }
    // Ctrl-C in the terminal reaches the whole process group: the program
    // makes its own quit of it, and this process ends with the program.
    signal(SIGINT, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    prctl(PR_SET_NAME, "sprite decoder");
    // It never writes to standard output, so it does not keep a pipe there
    // open after the program has ended.
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere >= 0) {
        dup2(nowhere, STDOUT_FILENO);
        close(nowhere);
    }
    std::string name;
    for (;;) {
        std::uint32_t length = 0;
        if (!read_all(socket, &length, sizeof length) || length == 0 || length > MAX_NAME_LENGTH) {
            _exit(0);
        }
        name.assign(length, '\0');
        if (!read_all(socket, name.data(), length)) {
            _exit(0);
        }
        SurfaceHandle image = decode_in_child(name.c_str(), decoder, time_limit);
        if (!send_decoded(socket, image.get())) {
            _exit(0);
        }
    }
}

bool send_request(int socket, const char* file_name)
{
    const auto length = static_cast<std::uint32_t>(std::strlen(file_name));
    std::string request(sizeof length, '\0');
    std::memcpy(request.data(), &length, sizeof length);
    request += file_name;
    return send_all(socket, request.data(), request.size());
}

}  // namespace

void start_decoder_process(ImageDecoder decoder, std::chrono::milliseconds time_limit)
{
    if (decoder_process.pid > 0) {
        return;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return;  // decode_image forks this process itself then
    }
    const pid_t program = getpid();
    std::fflush(stdout);  // nothing buffered comes out twice
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        serve(ends[1], program, decoder, time_limit);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return;
    }
    decoder_process = DecoderProcess{pid, ends[0], time_limit, program};
    // Reaped when the program ends, rather than left to whoever inherits it.
    static const bool stop_at_exit = std::atexit(stop_image_decoder) == 0;
    static_cast<void>(stop_at_exit);
}

void start_image_decoder()
{
    start_decoder_process(decode_image_here, DECODE_TIME_LIMIT);
}

void stop_image_decoder()
{
    // A decoding child ending through exit() runs this too, with the
    // program's copy of the record.
    if (decoder_process.pid < 0 || decoder_process.program != getpid()) {
        return;
    }
    close(decoder_process.socket);
    kill(decoder_process.pid, SIGKILL);
    while (waitpid(decoder_process.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    decoder_process = DecoderProcess{};
}

pid_t image_decoder_pid()
{
    return decoder_process.pid;
}

SurfaceHandle decode_image(const char* file_name)
{
    const std::size_t length = std::strlen(file_name);
    if (decoder_process.pid > 0 && length > 0 && length <= MAX_NAME_LENGTH) {
        if (send_request(decoder_process.socket, file_name)) {
            ResultReader reader(decoder_process.socket, -1,
                                std::chrono::steady_clock::now() + decoder_process.time_limit + DECODER_PROCESS_GRACE);
            SurfaceHandle image;
            std::string reason;
            switch (receive_decoded(reader, image, reason)) {
            case Received::image:
                return image;
            case Received::error_text:
                SDL_SetError("%s", reason.c_str());
                return nullptr;
            case Received::refused:
                // The rest of that image is still on its way: the two ends
                // are out of step from here on.
                stop_image_decoder();
                SDL_SetError("%s", reason.c_str());
                return nullptr;
            case Received::nothing:
                if (reader.timed_out()) {
                    const std::chrono::milliseconds limit = decoder_process.time_limit;
                    stop_image_decoder();
                    SDL_SetError("%s", decoder_timed_out(limit).c_str());
                    return nullptr;
                }
                break;
            }
        }
        // The decoder process has gone: this process forks for itself from
        // now on.
        stop_image_decoder();
    }
    return decode_in_child(file_name, decode_image_here, DECODE_TIME_LIMIT);
}
