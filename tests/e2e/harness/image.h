// Captured window pictures and the measurements the end-to-end cases make on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;

    int max_channel() const;
    int min_channel() const;
    int brightness() const { return (r + g + b) / 3; }
};

// Row-major, top row first, as the window shows it.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    Image() = default;
    Image(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h)) {}
    Rgb& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    const Rgb& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool empty() const { return pixels.empty(); }
};

// A pixel counts as lit when its brightest channel reaches this.
constexpr int LIT_THRESHOLD = 40;
// ...and as black when its brightest channel stays below this.
constexpr int BLACK_THRESHOLD = 16;

double mean_brightness(const Image& image);
int count_lit(const Image& image, int threshold = LIT_THRESHOLD);
int count_black(const Image& image, int threshold = BLACK_THRESHOLD);
// Pixels whose channels are all at least `min_level` and differ from each
// other by at most `max_spread`: bright, uncoloured.
int count_whitish(const Image& image, int min_level, int max_spread);
// Share of the lit pixels that are only partly lit (brightness below
// PARTLY_LIT_LEVEL): the fading rims of soft glows. Hard-edged shapes in
// light colours have next to none. 0 when nothing is lit.
constexpr int PARTLY_LIT_LEVEL = 200;
double partly_lit_share(const Image& image);
// Share of the lit pixels in a light colour: weakest channel at least half the strongest.
double light_colour_share(const Image& image);
// Pixels whose channels differ between the pictures by more than `tolerance`.
int count_changed(const Image& a, const Image& b, int tolerance);
// Mean absolute difference per channel of two pictures of the same size.
double mean_difference(const Image& a, const Image& b);

// A 4-connected region of lit pixels.
struct Blob {
    int size = 0;
    Rgb peak;                 // its brightest pixel
    double rim_brightness = 0.0;  // mean brightness of its pixels that touch an unlit one
    double mean_brightness = 0.0;
    double centre_x = 0.0, centre_y = 0.0;
};
std::vector<Blob> find_blobs(const Image& image, int threshold = LIT_THRESHOLD);

// What a square region (clipped to the picture) holds. A wire frame drawn in
// white shows as crisp white pixels, many of them right next to black ones;
// glows fade out instead and saturated masses of them have no black inside.
struct RegionSummary {
    int pixels = 0;
    int white = 0;  // every channel at least WHITE_LEVEL
    int black = 0;
    int lit = 0;
    int white_next_to_black = 0;  // white with a black 4-neighbour
};
constexpr int WHITE_LEVEL = 240;
RegionSummary summarise_region(const Image& image, int centre_x, int centre_y, int radius);

// Mean position of the lit pixels; false when there are none.
bool lit_centroid(const Image& image, double& x, double& y, int threshold = LIT_THRESHOLD);

// How much of a picture is lit, and how much of the lit part is burnt out
// to pure white. Lit: grey level (the mean of the channels) at least
// GREY_LIT_LEVEL; pure white: every channel at least PURE_WHITE_LEVEL.
// Both shares are 0 for an empty picture; the white share is 0 when nothing is lit.
constexpr int GREY_LIT_LEVEL = 10;
constexpr int PURE_WHITE_LEVEL = 248;
struct Exposure {
    double lit_share = 0.0;           // of all pixels
    double white_share_of_lit = 0.0;  // of the lit pixels
};
Exposure measure_exposure(const Image& image);

// Writes an 8-bit RGB PNG; false on failure.
bool write_png(const Image& image, const std::string& path);

// When E2E_SHOT_DIR is set, saves the picture there as <name>.png, so that a
// person can look at what a case saw. Returns the path, or "" when not saved.
std::string save_shot(const Image& image, const std::string& name);

}  // namespace e2e
