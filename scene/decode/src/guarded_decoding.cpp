// SDL_image's decoders behind a source that reads a file's bytes as SDL's
// file source reads the file, but gives zeros past its end; a check of PCX
// headers; and the pixel limit.
#include "scene/image_checks.h"
#include "scene/image_decode.h"

#include <SDL_image.h>

#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct FileBytes {
    const std::vector<unsigned char>* bytes;
    std::size_t position;
};

FileBytes& file_of(SDL_RWops* source)
{
    return *static_cast<FileBytes*>(source->hidden.unknown.data1);
}

// Reads as fread does (whole objects counted, a part of one copied too),
// then fills whatever part of the requested objects the file could not
// supply with zeros: a decoder that ignores the count it gets back then
// parses zeros, which no format takes for a valid continuation, instead of
// the bytes it read the time before.
int SDLCALL read_zero_filled(SDL_RWops* source, void* destination, int size, int count)
{
    if (size <= 0 || count <= 0) {
        return 0;
    }
    FileBytes& file = file_of(source);
    const std::size_t wanted = static_cast<std::size_t>(size) * static_cast<std::size_t>(count);
    const std::size_t left = file.position < file.bytes->size() ? file.bytes->size() - file.position : 0;
    const std::size_t got = std::min(wanted, left);
    auto* out = static_cast<unsigned char*>(destination);
    if (got > 0) {
        std::memcpy(out, file.bytes->data() + file.position, got);
        file.position += got;
    }
    const std::size_t whole = got / static_cast<std::size_t>(size);
    std::memset(out + whole * static_cast<std::size_t>(size), 0, wanted - whole * static_cast<std::size_t>(size));
    return static_cast<int>(whole);
}

// As fseek: anywhere from the start on, past the end too.
int SDLCALL seek_file(SDL_RWops* source, int offset, int whence)
{
    FileBytes& file = file_of(source);
    long long base = 0;
    if (whence == RW_SEEK_CUR) {
        base = static_cast<long long>(file.position);
    } else if (whence == RW_SEEK_END) {
        base = static_cast<long long>(file.bytes->size());
    } else if (whence != RW_SEEK_SET) {
        base = -1;
    }
    const long long target = base + offset;
    if (base < 0 || target < 0 || target > 0x7FFFFFFF) {
        SDL_SetError("Error seeking in datastream");
        return -1;
    }
    file.position = static_cast<std::size_t>(target);
    return static_cast<int>(target);
}

int SDLCALL refuse_write(SDL_RWops* /*source*/, const void* /*data*/, int /*size*/, int /*count*/)
{
    SDL_SetError("The image source is read-only");
    return -1;
}

int SDLCALL free_source(SDL_RWops* source)
{
    SDL_FreeRW(source);
    return 0;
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

SurfaceHandle decode_image_bytes(const std::vector<unsigned char>& bytes, const char* file_name)
{
    // As IMG_Load: the file name's extension is the type hint.
    const char* extension = std::strrchr(file_name, '.');
    if (extension != nullptr) {
        ++extension;
    }
    FileBytes file{&bytes, 0};
    SDL_RWops* source = SDL_AllocRW();
    if (source == nullptr) {
        return nullptr;
    }
    source->read = read_zero_filled;
    source->seek = seek_file;
    source->write = refuse_write;
    source->close = free_source;
    source->hidden.unknown.data1 = &file;
    if (!pcx_lines_hold_width(source, extension)) {
        SDL_RWclose(source);
        return nullptr;
    }
    SurfaceHandle image(IMG_LoadTyped_RW(source, 1, const_cast<char*>(extension)));
    if (image != nullptr && !within_pixel_limit(image->w, image->h)) {
        return nullptr;
    }
    return image;
}
