// The sprite decoder on POSIX systems: started with posix_spawn on the open
// image file, its output read through a pipe with poll against the
// deadline, and the decoder killed there and reaped.
#include "scene/decoder_process.h"
#include "scene/decoder_run_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

extern char** environ;

using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct ImageFile {
    int fd;
};

struct DecoderRun {
    pid_t pid;
    int output;
};

void ImageFileClose::operator()(ImageFile* file) const
{
    close(file->fd);
    delete file;
}

ImageFileHandle open_image_file(const char* file_name, std::string& failure)
{
    // Non-blocking, so that a FIFO of that name cannot hold up this process
    // here, nor the decoder, which reads through the same open file.
    const int fd = open(file_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        failure = std::string("Couldn't open ") + file_name;
        return nullptr;
    }
    return ImageFileHandle(new ImageFile{fd});
}

std::optional<std::vector<unsigned char>> regular_file_bytes(const ImageFile& file, std::size_t size)
{
    struct stat status {};
    if (fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode) || static_cast<std::size_t>(status.st_size) != size) {
        return std::nullopt;
    }
    std::vector<unsigned char> bytes(size);
    std::size_t got = 0;
    while (got < bytes.size()) {
        // pread leaves the file's offset where the decoder will start reading.
        const ssize_t read = pread(file.fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            return std::nullopt;
        }
        got += static_cast<std::size_t>(read);
    }
    return bytes;
}

DecoderRunHandle start_decoder(const std::string& decoder, const ImageFile& image, const std::string& file_name,
                               std::string& failure)
{
    // posix_spawn tells of a program that cannot start only where its child
    // shares this process's memory until the program starts. Under
    // qemu-user the child is a copy, and it only ends with status 127
    // (DECODER_NOT_RUN): so what can be known beforehand is looked at first,
    // and a decoder that is missing or not executable is named as such there
    // too.
    if (access(decoder.c_str(), X_OK) != 0) {
        failure = "Couldn't start the image decoder " + decoder + ": " + std::strerror(errno);
        return nullptr;
    }
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        failure = std::string("Couldn't start the image decoder: ") + std::strerror(errno);
        return nullptr;
    }
    // The image as standard input, the pipe as standard output, this
    // process's standard error, and no other descriptor.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, image.fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    std::string name = SPRITE_DECODER_FILE_NAME;
    std::string argument = file_name;
    char* arguments[] = {name.data(), argument.data(), nullptr};
    pid_t pid = -1;
    const int error = posix_spawn(&pid, decoder.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (error != 0) {
        close(output[0]);
        failure = "Couldn't start the image decoder " + decoder + ": " + std::strerror(error);
        return nullptr;
    }
    return decoder_run_of(pid, output[0]);
}

DecoderRunHandle decoder_run_of(pid_t decoder, int output_fd)
{
    return DecoderRunHandle(new DecoderRun{decoder, output_fd});
}

namespace {

enum class Reading { ended, too_long, deadline };

// Reads the decoder's output until it ends, grows past what a decoder may
// write, or the deadline passes.
Reading read_output(int fd, steady_clock::time_point deadline, std::vector<unsigned char>& output)
{
    unsigned char chunk[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - steady_clock::now());
        if (left.count() < 0) {
            return Reading::deadline;
        }
        pollfd readable = {fd, POLLIN, 0};
        const int ready = poll(&readable, 1, static_cast<int>(left.count()) + 1);
        if (ready < 0 && errno != EINTR) {
            return Reading::ended;
        }
        if (ready <= 0) {
            continue;  // the deadline is checked again
        }
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return Reading::ended;
        }
        if (!append_decoder_output(output, chunk, static_cast<std::size_t>(got))) {
            return Reading::too_long;
        }
    }
}

// Waits for the decoder to end, at most until the deadline, when it is
// killed. False when it had to be killed then.
bool reap(pid_t decoder, steady_clock::time_point deadline, int& status)
{
    for (;;) {
        const pid_t ended = waitpid(decoder, &status, WNOHANG);
        if (ended == decoder) {
            return true;
        }
        if (ended < 0 && errno != EINTR) {
            status = 0;  // reaped by someone else: its output tells what became of it
            return true;
        }
        if (steady_clock::now() >= deadline) {
            kill(decoder, SIGKILL);
            while (waitpid(decoder, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
        // It has closed its output, so it is ending: a moment at most.
        std::this_thread::sleep_for(milliseconds(1));
    }
}

}  // namespace

DecoderEnd collect_decoder_end(DecoderRun& run, steady_clock::time_point deadline)
{
    DecoderEnd end;
    const Reading reading = read_output(run.output, deadline, end.output);
    close(run.output);
    run.output = -1;
    if (reading != Reading::ended) {
        kill(run.pid, SIGKILL);
    }
    int status = 0;
    const bool ended_by_itself = reap(run.pid, deadline, status);
    run.pid = -1;
    end.wrote_too_much = reading == Reading::too_long;
    if (!ended_by_itself || reading == Reading::deadline) {
        end.how = DecoderEnd::How::stopped_at_deadline;
    } else if (WIFSIGNALED(status)) {
        end.how = DecoderEnd::How::crashed;
    } else {
        end.status = WEXITSTATUS(status);
    }
    return end;
}

void DecoderRunEnd::operator()(DecoderRun* run) const
{
    if (run->output >= 0) {
        close(run->output);
    }
    if (run->pid > 0) {
        kill(run->pid, SIGKILL);
        while (waitpid(run->pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    delete run;
}

std::string image_decoder_path()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return {};
    }
    const std::string program(path, static_cast<std::size_t>(length));
    return program.substr(0, program.rfind('/') + 1) + SPRITE_DECODER_FILE_NAME;
}
