#include "scene/decoder_output.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

using std::chrono::milliseconds;
using std::chrono::steady_clock;

const char* const DECODER_CRASHED = "The image decoder crashed on this file";
const char* const DECODER_NOT_RUN = "Couldn't start the image decoder: the system could not run it (status 127)";

std::string decoder_timed_out(milliseconds time_limit)
{
    const long long ms = time_limit.count();
    const std::string amount =
        ms % 1000 == 0 ? std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds") : std::to_string(ms) + " ms";
    return "The image decoder ran for more than " + amount + " and was stopped";
}

namespace {

struct ImageHeader {
    std::int32_t width;
    std::int32_t height;
    std::int32_t bits_per_pixel;
    std::int32_t bytes_per_pixel;
    std::uint32_t masks[4];  // red, green, blue, alpha
    std::int32_t palette_colours;
};

// The status of posix_spawn's child when it could not start the program
// (and a shell's, for a command it could not run).
constexpr int SPAWNED_PROGRAM_NOT_STARTED = 127;

// The most a decoder may write: the largest image a sprite may be.
constexpr std::size_t MAX_OUTPUT = sizeof(ImageHeader) + 256 * 4 + static_cast<std::size_t>(MAX_IMAGE_PIXELS) * 4;

std::size_t row_bytes(const ImageHeader& header)
{
    return static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.bytes_per_pixel);
}

// How many bytes follow a header that describes an image a sprite may be;
// false for one that does not.
bool body_length(const ImageHeader& header, std::size_t& length)
{
    if (header.width < 0 || header.height < 0 || std::int64_t{header.width} * header.height > MAX_IMAGE_PIXELS ||
        header.bytes_per_pixel < 1 || header.bytes_per_pixel > 4 || header.palette_colours < 0 ||
        header.palette_colours > 256) {
        return false;
    }
    length = static_cast<std::size_t>(header.palette_colours) * 4 +
             row_bytes(header) * static_cast<std::size_t>(header.height);
    return true;
}

// The size of the whole output that the header at its start announces;
// 0 when no header there describes an image a sprite may be.
std::size_t announced_size(const std::vector<unsigned char>& output, ImageHeader& header)
{
    std::size_t length = 0;
    if (output.size() < sizeof header) {
        return 0;
    }
    std::memcpy(&header, output.data(), sizeof header);
    return body_length(header, length) ? sizeof header + length : 0;
}

bool write_all(int fd, const unsigned char* data, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = write(fd, data, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

enum class Reading { ended, too_long, deadline };

// Reads the decoder's output until it ends, grows past MAX_OUTPUT, or the
// deadline passes.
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
        if (output.size() + static_cast<std::size_t>(got) > MAX_OUTPUT) {
            return Reading::too_long;
        }
        const bool header_read = output.size() >= sizeof(ImageHeader);
        output.insert(output.end(), chunk, chunk + got);
        // Room for the whole image at once, rather than copy after copy of
        // a growing buffer, as soon as its header has come.
        ImageHeader header{};
        if (!header_read) {
            output.reserve(announced_size(output, header));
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

SurfaceHandle no_whole_image()
{
    SDL_SetError("The image decoder handed back no whole image");
    return nullptr;
}

SurfaceHandle image_from_output(const std::vector<unsigned char>& output)
{
    ImageHeader header{};
    if (output.empty() || announced_size(output, header) != output.size()) {
        return no_whole_image();
    }
    SurfaceHandle image(SDL_CreateRGBSurface(SDL_SWSURFACE, header.width, header.height, header.bits_per_pixel,
                                             header.masks[0], header.masks[1], header.masks[2], header.masks[3]));
    if (image == nullptr) {
        return nullptr;  // SDL has said why
    }
    if (image->format->BytesPerPixel != header.bytes_per_pixel ||
        static_cast<std::size_t>(image->pitch) < row_bytes(header)) {
        return no_whole_image();
    }
    const unsigned char* palette_bytes = output.data() + sizeof header;
    if (image->format->palette != nullptr) {
        // Entries past the decoded palette read as black, as SDL reads an
        // index past the end of a palette; a new palette starts out white.
        const int entries = image->format->palette->ncolors;
        std::vector<SDL_Color> palette(static_cast<std::size_t>(std::max(entries, header.palette_colours)),
                                       SDL_Color{0, 0, 0, 0});
        for (int i = 0; i < header.palette_colours; ++i) {
            const unsigned char* c = palette_bytes + 4 * i;
            palette[static_cast<std::size_t>(i)] = {c[0], c[1], c[2], c[3]};
        }
        SDL_SetColors(image.get(), palette.data(), 0, entries);
        // SDL_SetColors makes every colour opaque; a decoder may have left
        // another alpha in the palette (a BMP palette's reserved byte), and
        // SDL_GetRGBA reads it back. Decoders write the entries themselves.
        for (int i = 0; i < entries; ++i) {
            image->format->palette->colors[i].unused = palette[static_cast<std::size_t>(i)].unused;
        }
    }
    const unsigned char* rows = palette_bytes + static_cast<std::size_t>(header.palette_colours) * 4;
    SDL_LockSurface(image.get());
    auto* pixels = static_cast<unsigned char*>(image->pixels);
    for (int row = 0; row < header.height; ++row) {
        std::memcpy(pixels + static_cast<std::size_t>(row) * image->pitch,
                    rows + static_cast<std::size_t>(row) * row_bytes(header), row_bytes(header));
    }
    SDL_UnlockSurface(image.get());
    return image;
}

}  // namespace

bool write_decoded_image(int fd, SDL_Surface* image)
{
    const SDL_PixelFormat* format = image->format;
    const ImageHeader header{image->w,
                             image->h,
                             format->BitsPerPixel,
                             format->BytesPerPixel,
                             {format->Rmask, format->Gmask, format->Bmask, format->Amask},
                             format->palette != nullptr ? format->palette->ncolors : 0};
    std::size_t length = 0;
    if (!body_length(header, length)) {
        return false;
    }
    std::vector<unsigned char> output(sizeof header);
    output.reserve(sizeof header + length);
    std::memcpy(output.data(), &header, sizeof header);
    for (int i = 0; i < header.palette_colours; ++i) {
        const SDL_Color& c = format->palette->colors[i];
        output.insert(output.end(), {c.r, c.g, c.b, c.unused});
    }
    SDL_LockSurface(image);
    const auto* pixels = static_cast<const unsigned char*>(image->pixels);
    for (int row = 0; row < header.height; ++row) {
        const unsigned char* start = pixels + static_cast<std::size_t>(row) * image->pitch;
        output.insert(output.end(), start, start + row_bytes(header));
    }
    SDL_UnlockSurface(image);
    return write_all(fd, output.data(), output.size());
}

SurfaceHandle collect_decoded_image(pid_t decoder, int output_fd, steady_clock::time_point deadline,
                                    milliseconds time_limit)
{
    std::vector<unsigned char> output;
    const Reading reading = read_output(output_fd, deadline, output);
    if (reading != Reading::ended) {
        kill(decoder, SIGKILL);
    }
    int status = 0;
    if (!reap(decoder, deadline, status) || reading == Reading::deadline) {
        SDL_SetError("%s", decoder_timed_out(time_limit).c_str());
        return nullptr;
    }
    if (reading == Reading::too_long) {
        return no_whole_image();
    }
    if (WIFSIGNALED(status)) {
        SDL_SetError("%s", DECODER_CRASHED);
        return nullptr;
    }
    if (WEXITSTATUS(status) == SPAWNED_PROGRAM_NOT_STARTED && output.empty()) {
        SDL_SetError("%s", DECODER_NOT_RUN);
        return nullptr;
    }
    if (WEXITSTATUS(status) != 0) {
        const std::string reason(output.begin(), std::find(output.begin(), output.end(), '\n'));
        if (reason.empty()) {
            SDL_SetError("The image decoder ended with status %d", WEXITSTATUS(status));
        } else {
            SDL_SetError("%s", reason.c_str());
        }
        return nullptr;
    }
    return image_from_output(output);
}
