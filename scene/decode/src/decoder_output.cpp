// The decoder's output format, written by the decoder and read back by the
// program, and what the program makes of how the decoder ended: one code
// for every platform.
#include "scene/decoder_output.h"

#include "scene/image_checks.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

using std::chrono::milliseconds;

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

// The most a decoder may write: the header, a whole palette and the largest
// image a sprite may be.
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

SurfaceHandle no_whole_image()
{
    set_reason("The image decoder handed back no whole image");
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

bool append_decoder_output(std::vector<unsigned char>& output, const unsigned char* data, std::size_t size)
{
    if (output.size() + size > MAX_OUTPUT) {
        return false;
    }
    const bool header_had_come = output.size() >= sizeof(ImageHeader);
    output.insert(output.end(), data, data + size);
    if (!header_had_come) {
        ImageHeader header{};
        output.reserve(announced_size(output, header));
    }
    return true;
}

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

SurfaceHandle image_from_decoder_end(const DecoderEnd& end, milliseconds time_limit)
{
    if (end.how == DecoderEnd::How::stopped_at_deadline) {
        set_reason(decoder_timed_out(time_limit));
        return nullptr;
    }
    if (end.wrote_too_much) {
        return no_whole_image();
    }
    if (end.how == DecoderEnd::How::crashed) {
        set_reason(DECODER_CRASHED);
        return nullptr;
    }
    if (end.status == SPAWNED_PROGRAM_NOT_STARTED && end.output.empty()) {
        set_reason(DECODER_NOT_RUN);
        return nullptr;
    }
    if (end.status != 0) {
        const std::string reason(end.output.begin(), std::find(end.output.begin(), end.output.end(), '\n'));
        if (reason.empty()) {
            set_reason("The image decoder ended with status " + std::to_string(end.status));
        } else {
            set_reason(reason);
        }
        return nullptr;
    }
    return image_from_output(end.output);
}
