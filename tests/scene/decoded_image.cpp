/*
 * Turns a decoding's result into a DecodedImage that tests compare with == and print through
 * gtest's PrintTo, and lists corpus files in a fixed order. describe holds the surface's lock
 * while it reads every pixel and keeps both the pixel's raw bytes and the RGBA colour SDL derives
 * from them. Two decodings are then equal only when their format, masks, colours and bytes all
 * agree.
 */
#include "tests/scene/decoded_image.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

bool DecodedImage::operator==(const DecodedImage& other) const
{
    return decoded == other.decoded && reason == other.reason && width == other.width && height == other.height &&
           bits_per_pixel == other.bits_per_pixel && bytes_per_pixel == other.bytes_per_pixel &&
           std::equal(std::begin(masks), std::end(masks), std::begin(other.masks)) && colours == other.colours &&
           values == other.values;
}

void PrintTo(const DecodedImage& image, std::ostream* out)
{
    if (!image.decoded) {
        *out << "no image: \"" << image.reason << "\"";
        return;
    }
    *out << image.width << " x " << image.height << " at " << image.bits_per_pixel << " bits (" << image.bytes_per_pixel
         << " bytes), masks " << std::hex << image.masks[0] << " " << image.masks[1] << " " << image.masks[2] << " "
         << image.masks[3] << std::dec << ", colours";
    // Prints at most the first eight colours, and adds an ellipsis when there are more, so a
    // failure message stays short.
    for (std::size_t i = 0; i < image.colours.size() && i < 8; ++i) {
        *out << " " << std::hex << image.colours[i] << std::dec;
    }
    if (image.colours.size() > 8) {
        *out << " ...";
    }
}

DecodedImage describe(const SurfaceHandle& image)
{
    DecodedImage result;
    if (image == nullptr) {
        // With no surface, only SDL's last error is kept, so two failed decodings compare by their
        // reason alone.
        result.reason = SDL_GetError();
        return result;
    }
    const SDL_PixelFormat* format = image->format;
    result.decoded = true;
    result.width = image->w;
    result.height = image->h;
    result.bits_per_pixel = format->BitsPerPixel;
    result.bytes_per_pixel = format->BytesPerPixel;
    result.masks[0] = format->Rmask;
    result.masks[1] = format->Gmask;
    result.masks[2] = format->Bmask;
    result.masks[3] = format->Amask;
    SDL_LockSurface(image.get());
    const auto* pixels = static_cast<const std::uint8_t*>(image->pixels);
    for (int row = 0; row < image->h; ++row) {
        // Rows start pitch bytes apart, and pitch can exceed width times bytes per pixel; values
        // drops that padding by copying only each pixel's own bytes.
        const std::uint8_t* line = pixels + static_cast<std::size_t>(row) * image->pitch;
        for (int column = 0; column < image->w; ++column) {
            const std::uint8_t* bytes = line + static_cast<std::size_t>(column) * result.bytes_per_pixel;
            Uint32 value = 0;
            std::memcpy(&value, bytes, static_cast<std::size_t>(result.bytes_per_pixel));  // little-endian machine
            Uint8 r = 0, g = 0, b = 0, a = 0;
            SDL_GetRGBA(value, image->format, &r, &g, &b, &a);
            // Packs the channels as 0xRRGGBBAA, so opaque pure red gives 0xFF0000FF.
            result.colours.push_back(static_cast<std::uint32_t>(r) << 24 | g << 16 | b << 8 | a);
            result.values.insert(result.values.end(), bytes, bytes + result.bytes_per_pixel);
        }
    }
    SDL_UnlockSurface(image.get());
    return result;
}

std::vector<std::string> corpus_files(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path().string());
        }
    }
    // directory_iterator gives no set order, so sorting keeps the list the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}
