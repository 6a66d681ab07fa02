// The program's side of the decoding: the file opened here, and either
// recognised as the shipped sprite and decoded in this process, or handed to
// the sprite decoder as its standard input, the decoder's output read until
// it ends or the time is up, and the decoder reaped. What is the platform's
// own (opening the file, the decoder process) is in decoder_process.h.
#include "scene/decoder_output.h"
#include "scene/decoder_process.h"
#include "scene/image_checks.h"
#include "scene/image_decode.h"

#include <cstring>
#include <optional>
#include <utility>

// Generated from the asset at build time (shipped_sprite_bytes.cpp).
extern const unsigned char SHIPPED_SPRITE_BYTES[];
extern const std::size_t SHIPPED_SPRITE_SIZE;

using std::chrono::milliseconds;
using std::chrono::steady_clock;

namespace {

// One decoding, from its start to its result: the shipped sprite's bytes,
// or a running decoder, or why neither could be had.
struct Decoding {
    std::string file_name;
    std::string failure;
    std::optional<std::vector<unsigned char>> shipped_sprite;
    DecoderRunHandle decoder;
    steady_clock::time_point deadline;
    milliseconds time_limit{};
};

// The one start_image_decoding made, until decode_image takes it. Should the
// program end before that, its decoder is stopped as this goes.
std::optional<Decoding> started;

// The file's bytes when they are exactly the shipped sprite's. Only the
// bytes compared are kept, so a file that changes meanwhile changes nothing.
std::optional<std::vector<unsigned char>> shipped_sprite_in(const ImageFile& file)
{
    std::optional<std::vector<unsigned char>> bytes = regular_file_bytes(file, SHIPPED_SPRITE_SIZE);
    if (!bytes || std::memcmp(bytes->data(), SHIPPED_SPRITE_BYTES, SHIPPED_SPRITE_SIZE) != 0) {
        return std::nullopt;
    }
    return bytes;
}

Decoding start(const std::string& decoder, const char* file_name, milliseconds time_limit)
{
    Decoding decoding;
    decoding.file_name = file_name;
    decoding.time_limit = time_limit;
    const ImageFileHandle image = open_image_file(file_name, decoding.failure);
    if (image == nullptr) {
        return decoding;
    }
    decoding.shipped_sprite = shipped_sprite_in(*image);
    if (decoding.shipped_sprite) {
        return decoding;
    }
    if (decoder.empty()) {
        decoding.failure = "Couldn't find the image decoder: this program's own path cannot be read";
        return decoding;
    }
    decoding.deadline = steady_clock::now() + time_limit;
    decoding.decoder = start_decoder(decoder, *image, decoding.file_name, decoding.failure);
    return decoding;
}

SurfaceHandle finish(Decoding& decoding)
{
    if (!decoding.failure.empty()) {
        set_reason(decoding.failure);
        return nullptr;
    }
    if (decoding.shipped_sprite) {
        return decode_image_bytes(*decoding.shipped_sprite, decoding.file_name.c_str());
    }
    const DecoderEnd end = collect_decoder_end(*decoding.decoder, decoding.deadline);
    decoding.decoder.reset();
    return image_from_decoder_end(end, decoding.time_limit);
}

}  // namespace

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
