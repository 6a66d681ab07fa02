#include "scene/image_decode_isolated.h"

#include <SDL.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

const char* const DECODER_CRASHED = "The image decoder crashed on this file";

std::string decoder_timed_out(std::chrono::milliseconds time_limit)
{
    const long long ms = time_limit.count();
    const std::string amount =
        ms % 1000 == 0 ? std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds") : std::to_string(ms) + " ms";
    return "The image decoder ran for more than " + amount + " and was stopped";
}

namespace {

using Clock = std::chrono::steady_clock;

// What the child writes first. An image is followed by its palette (four
// bytes a colour) and then its rows, top row first, each width x
// bytes_per_pixel bytes; a failure by its error text.
struct ResultHeader {
    std::uint32_t tag;
    std::int32_t decoded;  // 1: an image follows, 0: an error text
    std::int32_t width;
    std::int32_t height;
    std::int32_t bits_per_pixel;
    std::int32_t bytes_per_pixel;
    std::uint32_t masks[4];  // red, green, blue, alpha
    std::int32_t palette_colours;
    std::uint32_t text_length;
};
constexpr std::uint32_t RESULT_TAG = 0x4C464431;  // tells a result from stray bytes
constexpr std::uint32_t MAX_TEXT_LENGTH = 4096;

bool write_all(int fd, const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        const ssize_t written = write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

std::size_t row_bytes(const ResultHeader& header)
{
    return static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.bytes_per_pixel);
}

// The child's whole work: decode, write the result, end. It must not touch
// anything the parent shares with it (the X connection, the GL driver and
// its threads, which the child does not have): no exit handlers, no stdio.
[[noreturn]] void run_decoder(const char* file_name, ImageDecoder decoder, int result_fd, int message_fd)
{
    // A fatal signal ends the child plainly, without the handlers of the
    // parent's libraries, which might reach for shared state.
    for (int signal_number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGPIPE}) {
        signal(signal_number, SIG_DFL);
    }
    if (dup2(message_fd, STDERR_FILENO) < 0) {
        _exit(1);
    }

    SurfaceHandle image = decoder(file_name);
    ResultHeader header{};
    header.tag = RESULT_TAG;
    if (image == nullptr) {
        const char* reason = SDL_GetError();
        header.text_length = static_cast<std::uint32_t>(std::min<std::size_t>(std::strlen(reason), MAX_TEXT_LENGTH));
        const bool sent = write_all(result_fd, &header, sizeof header) &&
                          write_all(result_fd, reason, header.text_length);
        _exit(sent ? 0 : 1);
    }

    const SDL_PixelFormat* format = image->format;
    header.decoded = 1;
    header.width = image->w;
    header.height = image->h;
    header.bits_per_pixel = format->BitsPerPixel;
    header.bytes_per_pixel = format->BytesPerPixel;
    header.masks[0] = format->Rmask;
    header.masks[1] = format->Gmask;
    header.masks[2] = format->Bmask;
    header.masks[3] = format->Amask;
    header.palette_colours = format->palette != nullptr ? format->palette->ncolors : 0;
    if (header.width < 0 || header.height < 0 || header.palette_colours < 0 || header.palette_colours > 256) {
        _exit(1);
    }
    bool sent = write_all(result_fd, &header, sizeof header);
    for (int i = 0; sent && i < header.palette_colours; ++i) {
        const SDL_Color& c = format->palette->colors[i];
        const unsigned char colour[4] = {c.r, c.g, c.b, c.unused};
        sent = write_all(result_fd, colour, sizeof colour);
    }
    SDL_LockSurface(image.get());
    const auto* pixels = static_cast<const unsigned char*>(image->pixels);
    for (int row = 0; sent && row < header.height; ++row) {
        sent = write_all(result_fd, pixels + static_cast<std::size_t>(row) * image->pitch, row_bytes(header));
    }
    _exit(sent ? 0 : 1);
}

// The parent's end: the result pipe read against the deadline, the child's
// standard error passed on (up to DECODER_MESSAGE_LINES lines) meanwhile.
class ChildPipes {
public:
    ChildPipes(int result_fd, int message_fd, Clock::time_point deadline)
        : result_fd_(result_fd), message_fd_(message_fd), deadline_(deadline)
    {
    }

    // Fills `data` from the result pipe. False when the pipe ended first or
    // the deadline passed (timed_out() then says so).
    bool read(void* data, std::size_t length)
    {
        auto* bytes = static_cast<unsigned char*>(data);
        while (length > 0) {
            if (!wait_for_result()) {
                return false;
            }
            const ssize_t got = ::read(result_fd_, bytes, length);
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

    // Waits until the child closes its end of the result pipe (it ends right
    // after writing). False when it writes more, or the deadline passes.
    bool read_end()
    {
        unsigned char extra = 0;
        while (wait_for_result()) {
            const ssize_t got = ::read(result_fd_, &extra, 1);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return got == 0;
        }
        return false;
    }

    bool timed_out() const { return timed_out_; }

private:
    // Waits until the result pipe can be read, passing the child's messages
    // on meanwhile. False when the deadline has passed.
    bool wait_for_result()
    {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
            if (left.count() < 0) {
                timed_out_ = true;
                return false;
            }
            pollfd fds[2] = {{result_fd_, POLLIN, 0}, {message_fd_, POLLIN, 0}};
            const nfds_t count = message_fd_ >= 0 ? 2 : 1;
            const int ready = poll(fds, count, static_cast<int>(left.count()) + 1);
            if (ready < 0 && errno != EINTR) {
                return false;
            }
            if (ready <= 0) {
                continue;
            }
            if (count == 2 && fds[1].revents != 0) {
                pass_messages_on();
            }
            if (fds[0].revents != 0) {
                return true;
            }
        }
    }

    void pass_messages_on()
    {
        char chunk[4096];
        const ssize_t got = ::read(message_fd_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            return;
        }
        if (got <= 0) {
            message_fd_ = -1;  // the child has closed it; the result pipe tells the rest
            return;
        }
        std::size_t pass = 0;
        while (pass < static_cast<std::size_t>(got) && lines_passed_ < DECODER_MESSAGE_LINES) {
            if (chunk[pass++] == '\n') {
                ++lines_passed_;
            }
        }
        if (pass > 0 && write(STDERR_FILENO, chunk, pass) < 0) {
            lines_passed_ = DECODER_MESSAGE_LINES;  // nowhere to pass them on to
        }
    }

    int result_fd_;
    int message_fd_;
    Clock::time_point deadline_;
    int lines_passed_ = 0;
    bool timed_out_ = false;
};

// A file descriptor closed when its owner goes.
class Descriptor {
public:
    Descriptor() = default;
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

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

enum class Received {
    nothing,     // no complete result: the child died, or ran out of time
    error_text,  // the decoder's reason for failing
    image,
    refused,     // an image this process cannot make a surface for (SDL's reason stands)
};

// The image the child sent, rebuilt here: same size, same pixel format,
// same pixel values.
Received receive_image(ChildPipes& pipes, const ResultHeader& header, SurfaceHandle& image)
{
    std::vector<SDL_Color> palette(static_cast<std::size_t>(header.palette_colours));
    for (SDL_Color& c : palette) {
        unsigned char colour[4];
        if (!pipes.read(colour, sizeof colour)) {
            return Received::nothing;
        }
        c = {colour[0], colour[1], colour[2], colour[3]};
    }
    image.reset(SDL_CreateRGBSurface(SDL_SWSURFACE, header.width, header.height, header.bits_per_pixel,
                                     header.masks[0], header.masks[1], header.masks[2], header.masks[3]));
    if (image == nullptr) {
        return Received::refused;
    }
    if (image->format->BytesPerPixel != header.bytes_per_pixel ||
        static_cast<std::size_t>(image->pitch) < row_bytes(header)) {
        image.reset();
        return Received::nothing;  // not a result this side can read
    }
    if (image->format->palette != nullptr) {
        // Entries past the decoded palette read as black, as SDL reads an
        // index past the end of a palette; a new palette starts out white.
        const int entries = image->format->palette->ncolors;
        palette.resize(static_cast<std::size_t>(std::max(entries, header.palette_colours)), SDL_Color{0, 0, 0, 0});
        SDL_SetColors(image.get(), palette.data(), 0, entries);
        // SDL_SetColors makes every colour opaque; a decoder may have left
        // another alpha in the palette (a BMP palette's reserved byte), and
        // SDL_GetRGBA reads it back. Decoders write the entries themselves.
        for (int i = 0; i < entries; ++i) {
            image->format->palette->colors[i].unused = palette[static_cast<std::size_t>(i)].unused;
        }
    }
    SDL_LockSurface(image.get());
    auto* pixels = static_cast<unsigned char*>(image->pixels);
    bool whole = true;
    for (int row = 0; whole && row < header.height; ++row) {
        whole = pipes.read(pixels + static_cast<std::size_t>(row) * image->pitch, row_bytes(header));
    }
    SDL_UnlockSurface(image.get());
    if (!whole) {
        image.reset();
        return Received::nothing;
    }
    return Received::image;
}

// Reads the child's result: the header, then an error text or an image.
Received receive(ChildPipes& pipes, SurfaceHandle& image, std::string& reason)
{
    ResultHeader header{};
    if (!pipes.read(&header, sizeof header) || header.tag != RESULT_TAG) {
        return Received::nothing;
    }
    if (header.decoded == 0) {
        if (header.text_length > MAX_TEXT_LENGTH) {
            return Received::nothing;
        }
        reason.resize(header.text_length);
        return pipes.read(reason.data(), reason.size()) ? Received::error_text : Received::nothing;
    }
    if (header.decoded != 1 || header.width < 0 || header.height < 0 || header.palette_colours < 0 ||
        header.palette_colours > 256 || header.bytes_per_pixel < 1 || header.bytes_per_pixel > 4) {
        return Received::nothing;
    }
    const Received received = receive_image(pipes, header, image);
    if (received == Received::refused) {
        reason = SDL_GetError();
    }
    return received;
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
    const pid_t child = fork();
    if (child < 0) {
        SDL_SetError("Couldn't start the image decoder: %s", std::strerror(errno));
        return nullptr;
    }
    if (child == 0) {
        run_decoder(file_name, decoder, result_write.get(), message_write.get());
    }
    result_write.reset();
    message_write.reset();

    ChildPipes pipes(result_read.get(), message_read.get(), Clock::now() + time_limit);
    SurfaceHandle image;
    std::string reason;
    Received received = receive(pipes, image, reason);
    // The child ends right after its result; anything else is not a result.
    if ((received == Received::error_text || received == Received::image) && !pipes.read_end()) {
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
    if (pipes.timed_out()) {
        SDL_SetError("%s", decoder_timed_out(time_limit).c_str());
    } else {
        SDL_SetError("%s", DECODER_CRASHED);
    }
    return nullptr;
}

SurfaceHandle decode_image(const char* file_name)
{
    return decode_in_child(file_name, decode_image_here, DECODE_TIME_LIMIT);
}
