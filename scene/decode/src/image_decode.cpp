#include "scene/image_decode.h"

#include "image_source.h"

#include <SDL_image.h>

#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

SDL_RWops* inner_source(SDL_RWops* source)
{
    return static_cast<SDL_RWops*>(source->hidden.unknown.data1);
}

// Reads as the file source does, and then fills whatever part of the
// requested objects the file could not supply with zeros: a decoder that
// ignores the count it gets back then parses zeros, which no format takes
// for a valid continuation, instead of the bytes it read the time before.
int SDLCALL read_zero_filled(SDL_RWops* source, void* destination, int size, int count)
{
    const int read = SDL_RWread(inner_source(source), destination, size, count);
    if (size > 0 && count > 0) {
        const int whole = read > 0 ? read : 0;
        const std::size_t object = static_cast<std::size_t>(size);
        std::memset(static_cast<unsigned char*>(destination) + object * whole, 0,
                    object * static_cast<std::size_t>(count - whole));
    }
    return read;
}

int SDLCALL seek_inner(SDL_RWops* source, int offset, int whence)
{
    return SDL_RWseek(inner_source(source), offset, whence);
}

int SDLCALL refuse_write(SDL_RWops* /*source*/, const void* /*data*/, int /*size*/, int /*count*/)
{
    SDL_SetError("The image source is read-only");
    return -1;
}

int SDLCALL close_both(SDL_RWops* source)
{
    const int result = SDL_RWclose(inner_source(source));
    SDL_FreeRW(source);
    return result;
}

// The file source wrapped so that reads past the end give zeros. Takes the
// file source over; null (with the file source closed) when no source could
// be allocated.
SDL_RWops* zero_filled(SDL_RWops* file)
{
    SDL_RWops* source = SDL_AllocRW();
    if (source == nullptr) {
        SDL_RWclose(file);
        return nullptr;
    }
    source->read = read_zero_filled;
    source->seek = seek_inner;
    source->write = refuse_write;
    source->close = close_both;
    source->hidden.unknown.data1 = file;
    return source;
}

std::int32_t little_endian_16(const std::uint8_t* bytes)
{
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8));
}

// SDL_image's PCX decoder copies `width` bytes of every plane out of a line
// buffer of the header's bytes-per-line: for 8-bit planes whose lines are
// shorter than the width it reads past that buffer. False, with SDL's error
// set, for such a header. SDL_image takes a file for PCX when IMG_isPCX
// says so (no format tried before PCX shares its first bytes), unless the
// file name's extension asks for TGA, which has no signature and is tried
// first.
bool pcx_lines_hold_width(SDL_RWops* source, const char* type)
{
    if ((type != nullptr && strcasecmp(type, "tga") == 0) || IMG_isPCX(source) == 0) {
        return true;
    }
    std::uint8_t header[128];
    const int start = SDL_RWtell(source);
    const bool whole = SDL_RWread(source, header, sizeof header, 1) == 1;
    SDL_RWseek(source, start, RW_SEEK_SET);
    if (!whole) {
        return true;  // the decoder reports the short file itself
    }
    const int bits_per_plane = header[3];
    const std::int32_t width = little_endian_16(header + 8) - little_endian_16(header + 4) + 1;
    const std::int32_t bytes_per_line = little_endian_16(header + 66);
    if (bits_per_plane == 8 && width > 0 && bytes_per_line < width) {
        SDL_SetError("Damaged PCX file: its lines are shorter than its width (%d pixels)", static_cast<int>(width));
        return false;
    }
    return true;
}

}  // namespace

SurfaceHandle decode_image_here(const char* file_name)
{
    return decode_source_here(SDL_RWFromFile(file_name, "rb"), file_name);
}

SurfaceHandle decode_source_here(SDL_RWops* file, const char* file_name)
{
    if (file == nullptr) {
        return nullptr;  // the source's maker has said why
    }
    // As IMG_Load: the file name's extension is the type hint.
    const char* extension = std::strrchr(file_name, '.');
    if (extension != nullptr) {
        ++extension;
    }
    SDL_RWops* source = zero_filled(file);
    if (source == nullptr) {
        return nullptr;
    }
    if (!pcx_lines_hold_width(source, extension)) {
        SDL_RWclose(source);
        return nullptr;
    }
    SurfaceHandle image(IMG_LoadTyped_RW(source, 1, const_cast<char*>(extension)));
    if (image != nullptr && std::int64_t{image->w} * image->h > MAX_IMAGE_PIXELS) {
        SDL_SetError("The image has %d x %d pixels, more than the %lld a sprite may have", image->w, image->h,
                     static_cast<long long>(MAX_IMAGE_PIXELS));
        return nullptr;
    }
    return image;
}
