#include "result_transfer.h"

#include "scene/image_decode_isolated.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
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
constexpr std::uint32_t MAX_TEXT_LENGTH = 4096;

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
        return header.text_length <= MAX_TEXT_LENGTH;
    }
    if (header.decoded != 1 || header.width < 0 || header.height < 0 || header.palette_colours < 0 ||
        header.palette_colours > 256 || header.bytes_per_pixel < 1 || header.bytes_per_pixel > 4) {
        return false;
    }
    length = static_cast<std::size_t>(header.palette_colours) * 4 +
             row_bytes(header) * static_cast<std::size_t>(header.height);
    return true;
}

// What the decoder process answers first; the two ends travel with it, or
// the reason follows it.
struct HandOver {
    std::uint32_t tag;
    std::int32_t child;  // the child's process id, or 0: no child
    std::uint32_t text_length;
};
constexpr std::uint32_t HAND_OVER_TAG = 0x4C464432;

bool send_hand_over(int socket, const HandOver& hand_over, const int* fds, int fd_count)
{
    iovec data = {const_cast<HandOver*>(&hand_over), sizeof hand_over};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    if (fd_count > 0) {
        message.msg_control = control;
        message.msg_controllen = CMSG_SPACE(fd_count * sizeof(int));
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(fd_count * sizeof(int));
        std::memcpy(CMSG_DATA(header), fds, fd_count * sizeof(int));
    }
    ssize_t sent;
    do {
        sent = sendmsg(socket, &message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0) {
        return false;
    }
    // The descriptors went with the first byte; the rest goes as it can.
    const auto* rest = reinterpret_cast<const unsigned char*>(&hand_over) + sent;
    return send_all(socket, rest, sizeof hand_over - static_cast<std::size_t>(sent));
}

ResultHeader header_of(const ResultBytes& result)
{
    ResultHeader header{};
    std::memcpy(&header, result.data(), sizeof header);
    return header;
}

}  // namespace

bool send_all(int socket, const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (length > 0) {
        const ssize_t sent = send(socket, bytes, length, MSG_NOSIGNAL);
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

bool read_all(int fd, void* data, std::size_t length)
{
    auto* bytes = static_cast<unsigned char*>(data);
    while (length > 0) {
        const ssize_t got = ::read(fd, bytes, length);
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

bool send_file_name(int socket, const char* file_name)
{
    const auto length = static_cast<std::uint32_t>(std::strlen(file_name));
    if (length > MAX_NAME_LENGTH) {
        return false;
    }
    std::string message(sizeof length, '\0');
    std::memcpy(message.data(), &length, sizeof length);
    message += file_name;
    return send_all(socket, message.data(), message.size());
}

bool receive_file_name(int fd, std::string& file_name)
{
    std::uint32_t length = 0;
    if (!read_all(fd, &length, sizeof length) || length > MAX_NAME_LENGTH) {
        return false;
    }
    file_name.assign(length, '\0');
    return read_all(fd, file_name.data(), length);
}

bool send_child_ends(int socket, pid_t child, int result_fd, int message_fd)
{
    const HandOver hand_over = {HAND_OVER_TAG, static_cast<std::int32_t>(child), 0};
    const int fds[2] = {result_fd, message_fd};
    return send_hand_over(socket, hand_over, fds, 2);
}

bool send_no_child(int socket, const std::string& reason)
{
    const HandOver hand_over = {HAND_OVER_TAG, 0,
                                static_cast<std::uint32_t>(std::min<std::size_t>(reason.size(), MAX_TEXT_LENGTH))};
    return send_hand_over(socket, hand_over, nullptr, 0) && send_all(socket, reason.data(), hand_over.text_length);
}

bool receive_child_ends(int socket, std::chrono::steady_clock::time_point deadline, ChildEnds& ends,
                        bool& timed_out)
{
    ends = ChildEnds{};
    timed_out = false;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0) {
            timed_out = true;
            return false;
        }
        pollfd answer = {socket, POLLIN, 0};
        const int ready = poll(&answer, 1, static_cast<int>(left.count()) + 1);
        if (ready > 0) {
            break;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
    HandOver hand_over{};
    iovec data = {&hand_over, sizeof hand_over};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t got;
    do {
        got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    std::vector<int> fds;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
            const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            const std::size_t at = fds.size();
            fds.resize(at + count);
            std::memcpy(fds.data() + at, CMSG_DATA(header), count * sizeof(int));
        }
    }
    const bool whole = got > 0 && read_all(socket, reinterpret_cast<unsigned char*>(&hand_over) + got,
                                           sizeof hand_over - static_cast<std::size_t>(got));
    const bool with_ends = hand_over.child > 0 && fds.size() == 2;
    if (!whole || hand_over.tag != HAND_OVER_TAG || (hand_over.child > 0 && !with_ends) ||
        (hand_over.child <= 0 && (!fds.empty() || hand_over.text_length > MAX_TEXT_LENGTH))) {
        for (const int fd : fds) {
            close(fd);
        }
        return false;
    }
    if (with_ends) {
        ends.pid = hand_over.child;
        ends.result_fd = fds[0];
        ends.message_fd = fds[1];
        return true;
    }
    ends.reason.resize(hand_over.text_length);
    return read_all(socket, ends.reason.data(), ends.reason.size());
}

ResultBytes error_result(const std::string& reason)
{
    ResultHeader header{};
    header.tag = RESULT_TAG;
    header.text_length = static_cast<std::uint32_t>(std::min<std::size_t>(reason.size(), MAX_TEXT_LENGTH));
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
