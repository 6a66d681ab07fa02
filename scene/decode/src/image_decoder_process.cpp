// The decoder process: forked once, first thing, while the program is still
// small, it hands each file name the program sends to a decoding child
// (DecodingChild) of its own, and the child's ends to the program, which
// reads the result straight from the child. No decoding then forks the
// program, which soon holds the GL driver, and the one at start-up finds
// its child made and waiting. The shipped sprite, known byte for byte, is
// decoded in the program itself; when it is the first image, the decoder
// process is not started at all.
#include "scene/image_decode_isolated.h"

#include "child_ends.h"
#include "decoding_child.h"
#include "image_source.h"
#include "result_transfer.h"
#include "shipped_sprite.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

struct DecoderProcess {
    pid_t pid = -1;
    int socket = -1;
    std::chrono::milliseconds time_limit = DECODE_TIME_LIMIT;
    pid_t program = -1;  // the process that started it, and the only one to stop it
};
DecoderProcess decoder_process;

constexpr std::chrono::milliseconds PAUSE_BEFORE_FIRST_CHILD{50};

// True when a request comes (or the program's end closes the line) within
// `time`.
bool request_within(int socket, std::chrono::milliseconds time)
{
    pollfd request = {socket, POLLIN, 0};
    return wait_readable(&request, 1, std::chrono::steady_clock::now() + time) != Wait::deadline;
}

// The decoder process's whole life: a file name from the program, a
// child's ends back, the child reaped when the program has done with it;
// until the program closes its end or ends.
[[noreturn]] void serve(int socket, pid_t program, ImageDecoder decoder)
{
    // Ends with the program, even one killed outright; its decoding child
    // ends with it in turn.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != program) {
        _exit(0);
    }
    // Ctrl-C in the terminal reaches the whole process group: the program
    // makes its own quit of it, and this process ends with the program.
    signal(SIGINT, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    prctl(PR_SET_NAME, "sprite decoder");

    // The first decoding, at the program's start-up, finds its child made:
    // made a moment after this process, while the program sets its video
    // mode, but not at once, which would hold up the program's own start. A
    // later one (after a resize, which takes far longer itself) forks its
    // child when it comes: a child kept waiting would cost a fork in the
    // middle of the flight.
    std::unique_ptr<DecodingChild> ready;
    if (!request_within(socket, PAUSE_BEFORE_FIRST_CHILD)) {
        ready = DecodingChild::start(decoder);
    }
    std::string file_name;
    while (receive_file_name(socket, file_name)) {
        if (ready == nullptr) {
            ready = DecodingChild::start(decoder);
        }
        int result_fd = -1;
        int message_fd = -1;
        if (ready == nullptr || !ready->hand_over(file_name.c_str(), result_fd, message_fd)) {
            if (!send_no_child(socket, ready == nullptr ? SDL_GetError() : DECODER_CRASHED)) {
                break;
            }
            ready.reset();
            continue;
        }
        const bool handed_over = send_child_ends(socket, ready->pid(), result_fd, message_fd);
        close(result_fd);
        close(message_fd);
        // The program reads the child's result itself, and says when it has
        // done with the child (and killed it, if it went astray): only then
        // is the child reaped, so that its process id names it until then.
        unsigned char done = 0;
        if (!handed_over || !read_all(socket, &done, sizeof done)) {
            break;
        }
        ready.reset();
    }
    _exit(0);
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
        serve(ends[1], program, decoder);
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

void start_image_decoder(const char* first_file_name)
{
    if (first_file_name != nullptr && read_if_shipped_sprite(first_file_name)) {
        return;  // decoded here, as long as nothing else comes
    }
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
    if (const std::optional<std::vector<unsigned char>> shipped = read_if_shipped_sprite(file_name)) {
        return decode_source_here(SDL_RWFromConstMem(shipped->data(), static_cast<int>(shipped->size())), file_name);
    }
    if (decoder_process.pid > 0 && std::strlen(file_name) <= MAX_NAME_LENGTH) {
        const std::chrono::milliseconds limit = decoder_process.time_limit;
        ChildEnds ends;
        bool timed_out = false;
        if (send_file_name(decoder_process.socket, file_name) &&
            receive_child_ends(decoder_process.socket, std::chrono::steady_clock::now() + limit + DECODER_PROCESS_GRACE,
                               ends, timed_out)) {
            if (ends.pid < 0) {
                SDL_SetError("%s", ends.reason.c_str());
                return nullptr;
            }
            // The child's result comes straight here, not through the
            // decoder process: a large image is copied once less.
            const ResultBytes result = collect_result(ends.pid, ends.result_fd, ends.message_fd,
                                                      std::chrono::steady_clock::now() + limit, limit);
            close(ends.result_fd);
            close(ends.message_fd);
            const unsigned char done = 1;
            if (!send_all(decoder_process.socket, &done, sizeof done)) {
                stop_image_decoder();
            }
            return image_from_result(result);
        }
        if (timed_out) {
            stop_image_decoder();
            SDL_SetError("%s", decoder_timed_out(limit).c_str());
            return nullptr;
        }
        // The decoder process has gone: this process forks for itself from
        // now on.
        stop_image_decoder();
    }
    return decode_in_child(file_name, decode_image_here, DECODE_TIME_LIMIT);
}
