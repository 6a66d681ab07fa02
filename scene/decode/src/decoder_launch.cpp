// The program's side of the decoding: the file opened here, and either
// recognised as the shipped sprite and decoded in this process, or handed to
// the sprite decoder as its standard input, the decoder's output read until
// it ends or the time is up, and the decoder reaped.
#include "scene/decoder_output.h"
#include "scene/image_decode.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <utility>

// Generated from the asset at build time (shipped_sprite_bytes.cpp).
extern const unsigned char SHIPPED_SPRITE_BYTES[];
extern const std::size_t SHIPPED_SPRITE_SIZE;

extern char** environ;

using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

// One decoding, from its start to its result: the shipped sprite's bytes,
// or a running decoder, or why neither could be had.
struct Decoding {
    std::string file_name;
    std::string failure;
    std::optional<std::vector<unsigned char>> shipped_sprite;
    pid_t decoder = -1;
    int output = -1;
    steady_clock::time_point deadline;
    milliseconds time_limit{};
};

// The one start_image_decoding made, until decode_image takes it.
std::optional<Decoding> started;

// The file's bytes when they are exactly the shipped sprite's. Only the
// bytes compared are kept, so a file that changes meanwhile changes nothing.
std::optional<std::vector<unsigned char>> shipped_sprite_in(int file)
{
    struct stat status {};
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::size_t>(status.st_size) != SHIPPED_SPRITE_SIZE) {
        return std::nullopt;
    }
    std::vector<unsigned char> bytes(SHIPPED_SPRITE_SIZE);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t read = pread(file, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read <= 0) {
            return std::nullopt;
        }
        got += static_cast<std::size_t>(read);
    }
    if (std::memcmp(bytes.data(), SHIPPED_SPRITE_BYTES, bytes.size()) != 0) {
        return std::nullopt;
    }
    return bytes;
}

// Starts the decoder on the image's open file. It gets that file as its
// standard input, the writing end of a pipe as its standard output, this
// process's standard error, and no other descriptor of this process.
void spawn_decoder(const std::string& decoder, int image, Decoding& decoding)
{
    if (decoder.empty()) {
        decoding.failure = "Couldn't find the image decoder: this program's own path cannot be read";
        return;
    }
    // posix_spawn tells of a program that cannot start only where its child
    // shares this process's memory until the program starts. Under
    // qemu-user the child is a copy, and it only ends with status 127
    // (DECODER_NOT_RUN): so what can be known beforehand is looked at first,
    // and a decoder that is missing or not executable is named as such there
    // too.
    if (access(decoder.c_str(), X_OK) != 0) {
        decoding.failure = "Couldn't start the image decoder " + decoder + ": " + std::strerror(errno);
        return;
    }
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
        decoding.failure = std::string("Couldn't start the image decoder: ") + std::strerror(errno);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, image, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    std::string name = SPRITE_DECODER_FILE_NAME;
    std::string file_name = decoding.file_name;
    char* arguments[] = {name.data(), file_name.data(), nullptr};
    decoding.deadline = steady_clock::now() + decoding.time_limit;
    const int error = posix_spawn(&decoding.decoder, decoder.c_str(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (error != 0) {
        close(output[0]);
        decoding.failure = "Couldn't start the image decoder " + decoder + ": " + std::strerror(error);
        return;
    }
    decoding.output = output[0];
}

Decoding start(const std::string& decoder, const char* file_name, milliseconds time_limit)
{
    Decoding decoding;
    decoding.file_name = file_name;
    decoding.time_limit = time_limit;
    // Non-blocking, so that a FIFO of that name cannot hold up this process
    // here, nor the decoder, which reads through the same open file.
    const int image = open(file_name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (image < 0) {
        decoding.failure = std::string("Couldn't open ") + file_name;
        return decoding;
    }
    decoding.shipped_sprite = shipped_sprite_in(image);
    if (!decoding.shipped_sprite) {
        spawn_decoder(decoder, image, decoding);
    }
    close(image);
    return decoding;
}

SurfaceHandle finish(Decoding& decoding)
{
    if (!decoding.failure.empty()) {
        SDL_SetError("%s", decoding.failure.c_str());
        return nullptr;
    }
    if (decoding.shipped_sprite) {
        return decode_image_bytes(*decoding.shipped_sprite, decoding.file_name.c_str());
    }
    SurfaceHandle image =
        collect_decoded_image(decoding.decoder, decoding.output, decoding.deadline, decoding.time_limit);
    close(decoding.output);
    return image;
}

}  // namespace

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

void start_image_decoding(const char* file_name)
{
    started = start(image_decoder_path(), file_name, DECODE_TIME_LIMIT);
}

SurfaceHandle decode_image(const char* file_name)
{
    std::optional<Decoding> earlier = std::exchange(started, std::nullopt);
    if (earlier && earlier->file_name == file_name) {
        return finish(*earlier);
    }
    if (earlier) {
        finish(*earlier);  // of another file: its decoder is seen to its end, its image dropped
    }
    return decode_image_with(image_decoder_path(), file_name, DECODE_TIME_LIMIT);
}

SurfaceHandle decode_image_with(const std::string& decoder, const char* file_name, milliseconds time_limit)
{
    Decoding decoding = start(decoder, file_name, time_limit);
    return finish(decoding);
}
