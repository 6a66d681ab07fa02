#include "result_transfer.h"

#include "scene/image_decode_isolated.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// What comes first. An image is followed by its palette (four bytes a
// colour) and then its rows, top row first, each width x bytes_per_pixel
// bytes; a failure by its error text.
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

std::size_t row_bytes(const ResultHeader& header)
{
    return static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.bytes_per_pixel);
}

// The image sent, rebuilt here.
Received receive_image(ResultReader& reader, const ResultHeader& header, SurfaceHandle& image)
{
    std::vector<SDL_Color> palette(static_cast<std::size_t>(header.palette_colours));
    for (SDL_Color& c : palette) {
        unsigned char colour[4];
        if (!reader.read(colour, sizeof colour)) {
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
        whole = reader.read(pixels + static_cast<std::size_t>(row) * image->pitch, row_bytes(header));
    }
    SDL_UnlockSurface(image.get());
    if (!whole) {
        image.reset();
        return Received::nothing;
    }
    return Received::image;
}

}  // namespace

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

bool send_decoded(int fd, SDL_Surface* image)
{
    ResultHeader header{};
    header.tag = RESULT_TAG;
    if (image == nullptr) {
        const char* reason = SDL_GetError();
        header.text_length = static_cast<std::uint32_t>(std::min<std::size_t>(std::strlen(reason), MAX_TEXT_LENGTH));
        return write_all(fd, &header, sizeof header) && write_all(fd, reason, header.text_length);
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
        return false;
    }
    bool sent = write_all(fd, &header, sizeof header);
    for (int i = 0; sent && i < header.palette_colours; ++i) {
        const SDL_Color& c = format->palette->colors[i];
        const unsigned char colour[4] = {c.r, c.g, c.b, c.unused};
        sent = write_all(fd, colour, sizeof colour);
    }
    SDL_LockSurface(image);
    const auto* pixels = static_cast<const unsigned char*>(image->pixels);
    for (int row = 0; sent && row < header.height; ++row) {
        sent = write_all(fd, pixels + static_cast<std::size_t>(row) * image->pitch, row_bytes(header));
    }
    SDL_UnlockSurface(image);
    return sent;
}

ResultReader::ResultReader(int result_fd, int message_fd, std::chrono::steady_clock::time_point deadline)
    : result_fd_(result_fd), message_fd_(message_fd), deadline_(deadline)
{
}

bool ResultReader::read(void* data, std::size_t length)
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

bool ResultReader::read_end()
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

// Waits until the result can be read, passing messages on meanwhile. False
// when the deadline has passed.
bool ResultReader::wait_for_result()
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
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

void ResultReader::pass_messages_on()
{
    char chunk[4096];
    const ssize_t got = ::read(message_fd_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
        return;
    }
    if (got <= 0) {
        message_fd_ = -1;  // the writer has closed it; the result tells the rest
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

Received receive_decoded(ResultReader& reader, SurfaceHandle& image, std::string& reason)
{
    ResultHeader header{};
    if (!reader.read(&header, sizeof header) || header.tag != RESULT_TAG) {
        return Received::nothing;
    }
    if (header.decoded == 0) {
        if (header.text_length > MAX_TEXT_LENGTH) {
            return Received::nothing;
        }
        reason.resize(header.text_length);
        return reader.read(reason.data(), reason.size()) ? Received::error_text : Received::nothing;
    }
    if (header.decoded != 1 || header.width < 0 || header.height < 0 || header.palette_colours < 0 ||
        header.palette_colours > 256 || header.bytes_per_pixel < 1 || header.bytes_per_pixel > 4) {
        return Received::nothing;
    }
    const Received received = receive_image(reader, header, image);
    if (received == Received::refused) {
        reason = SDL_GetError();
    }
    return received;
}
