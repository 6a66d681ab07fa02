#include "result_transfer.h"

#include "scene/image_decode_isolated.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

std::size_t row_bytes(const ResultHeader& header)
{
    return static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.bytes_per_pixel);
}

// How many bytes follow a header that makes sense; false for one that
// does not.
bool body_length(const ResultHeader& header, std::size_t& length)
{
    if (header.tag != RESULT_TAG) {
        return false;
    }
    if (header.decoded == 0) {
        length = header.text_length;
        return header.text_length <= MAX_REASON_LENGTH;
    }
    if (header.decoded != 1 || header.width < 0 || header.height < 0 || header.palette_colours < 0 ||
        header.palette_colours > 256 || header.bytes_per_pixel < 1 || header.bytes_per_pixel > 4) {
        return false;
    }
    length = static_cast<std::size_t>(header.palette_colours) * 4 +
             row_bytes(header) * static_cast<std::size_t>(header.height);
    return true;
}

ResultHeader header_of(const ResultBytes& result)
{
    ResultHeader header{};
    std::memcpy(&header, result.data(), sizeof header);
    return header;
}

}  // namespace

ResultBytes error_result(const std::string& reason)
{
    ResultHeader header{};
    header.tag = RESULT_TAG;
    header.text_length = static_cast<std::uint32_t>(std::min<std::size_t>(reason.size(), MAX_REASON_LENGTH));
    ResultBytes result(sizeof header + header.text_length);
    std::memcpy(result.data(), &header, sizeof header);
    std::memcpy(result.data() + sizeof header, reason.data(), header.text_length);
    return result;
}

ResultBytes encode_result(SDL_Surface* image)
{
    if (image == nullptr) {
        return error_result(SDL_GetError());
    }
    const SDL_PixelFormat* format = image->format;
    ResultHeader header{};
    header.tag = RESULT_TAG;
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
    std::size_t length = 0;
    if (!body_length(header, length)) {
        return {};
    }
    ResultBytes result;
    result.reserve(sizeof header + length);
    result.resize(sizeof header);
    std::memcpy(result.data(), &header, sizeof header);
    for (int i = 0; i < header.palette_colours; ++i) {
        const SDL_Color& c = format->palette->colors[i];
        result.insert(result.end(), {c.r, c.g, c.b, c.unused});
    }
    SDL_LockSurface(image);
    const auto* pixels = static_cast<const unsigned char*>(image->pixels);
    for (int row = 0; row < header.height; ++row) {
        const unsigned char* start = pixels + static_cast<std::size_t>(row) * image->pitch;
        result.insert(result.end(), start, start + row_bytes(header));
    }
    SDL_UnlockSurface(image);
    return result;
}

SurfaceHandle image_from_result(const ResultBytes& result)
{
    const ResultHeader header = header_of(result);
    const unsigned char* body = result.data() + sizeof header;
    if (header.decoded == 0) {
        SDL_SetError("%s", std::string(body, body + header.text_length).c_str());
        return nullptr;
    }
    SurfaceHandle image(SDL_CreateRGBSurface(SDL_SWSURFACE, header.width, header.height, header.bits_per_pixel,
                                             header.masks[0], header.masks[1], header.masks[2], header.masks[3]));
    if (image == nullptr) {
        return nullptr;  // SDL has said why
    }
    if (image->format->BytesPerPixel != header.bytes_per_pixel ||
        static_cast<std::size_t>(image->pitch) < row_bytes(header)) {
        SDL_SetError("%s", DECODER_CRASHED);  // not an image this side can read
        return nullptr;
    }
    if (image->format->palette != nullptr) {
        // Entries past the decoded palette read as black, as SDL reads an
        // index past the end of a palette; a new palette starts out white.
        const int entries = image->format->palette->ncolors;
        std::vector<SDL_Color> palette(static_cast<std::size_t>(std::max(entries, header.palette_colours)),
                                       SDL_Color{0, 0, 0, 0});
        for (int i = 0; i < header.palette_colours; ++i) {
            const unsigned char* c = body + 4 * i;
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
    const unsigned char* rows = body + static_cast<std::size_t>(header.palette_colours) * 4;
    SDL_LockSurface(image.get());
    auto* pixels = static_cast<unsigned char*>(image->pixels);
    for (int row = 0; row < header.height; ++row) {
        std::memcpy(pixels + static_cast<std::size_t>(row) * image->pitch,
                    rows + static_cast<std::size_t>(row) * row_bytes(header), row_bytes(header));
    }
    SDL_UnlockSurface(image.get());
    return image;
}

ResultReader::ResultReader(int result_fd, int message_fd, std::chrono::steady_clock::time_point deadline)
    : result_fd_(result_fd), message_fd_(message_fd), deadline_(deadline)
{
}

bool ResultReader::read_result(ResultBytes& result)
{
    result.clear();
    std::size_t length = 0;
    return read(result, sizeof(ResultHeader)) && body_length(header_of(result), length) && read(result, length);
}

// Appends `length` bytes from the stream.
bool ResultReader::read(ResultBytes& into, std::size_t length)
{
    std::size_t filled = into.size();
    into.resize(filled + length);
    while (filled < into.size()) {
        if (!wait_for_result()) {
            return false;
        }
        const ssize_t got = ::read(result_fd_, into.data() + filled, into.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        filled += static_cast<std::size_t>(got);
    }
    return true;
}

// Waits until the result can be read, passing messages on meanwhile. False
// when the deadline has passed.
bool ResultReader::wait_for_result()
{
    for (;;) {
        pollfd fds[2] = {{result_fd_, POLLIN, 0}, {message_fd_, POLLIN, 0}};
        const nfds_t count = message_fd_ >= 0 ? 2 : 1;
        if (!became_readable(wait_readable(fds, count, deadline_), timed_out_)) {
            return false;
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
