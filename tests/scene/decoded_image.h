// What a decoding gave, in a form two decodings can be compared by: the
// reason it failed, or the image's size, pixel format and pixels.
#pragma once

#include "scene/image_decode.h"

#include <SDL.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

struct DecodedImage {
    bool decoded = false;
    std::string reason;  // SDL_GetError() when not decoded
    int width = 0;
    int height = 0;
    int bits_per_pixel = 0;
    int bytes_per_pixel = 0;
    std::uint32_t masks[4] = {};
    // The colour of every pixel as SDL_GetRGBA reads it, top row first: the
    // meaning of the pixel values through the format and palette.
    std::vector<std::uint32_t> colours;
    // The pixel values themselves, row by row without padding.
    std::vector<std::uint8_t> values;

    bool operator==(const DecodedImage& other) const;
};

void PrintTo(const DecodedImage& image, std::ostream* out);

// Describes the surface, or SDL's reason when there is none.
DecodedImage describe(const SurfaceHandle& image);

// Every file in the folder, sorted by name.
std::vector<std::string> corpus_files(const std::string& folder);
