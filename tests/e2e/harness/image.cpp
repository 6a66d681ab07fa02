/*
 * Measures captured RGB images for the end-to-end checks: counts and shares of lit, black, whitish
 * and pale pixels, exposure, differences between two frames, connected lit blobs, a square
 * region's makeup and the lit centroid. It also writes an image as an 8-bit RGB PNG into the
 * E2E_SHOT_DIR folder. All functions read pixels row-major through Image, and none changes the
 * image.
 */
#include "tests/e2e/harness/image.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace e2e {

int Rgb::max_channel() const
{
    return std::max({r, g, b});
}

int Rgb::min_channel() const
{
    return std::min({r, g, b});
}

double mean_brightness(const Image& image)
{
    // An empty image gives 0 instead of dividing by zero.
    if (image.empty()) {
        return 0.0;
    }
    double sum = 0.0;
    for (const Rgb& p : image.pixels) {
        // Each pixel adds the plain mean of its channels, so (30, 60, 90) adds 60.
        sum += (p.r + p.g + p.b) / 3.0;
    }
    return sum / static_cast<double>(image.pixels.size());
}

int count_lit(const Image& image, int threshold)
{
    return static_cast<int>(std::count_if(image.pixels.begin(), image.pixels.end(),
                                          [threshold](const Rgb& p) { return p.max_channel() >= threshold; }));
}

// The complement of count_lit: with the same threshold the two counts add up to the pixel count.
int count_black(const Image& image, int threshold)
{
    return static_cast<int>(std::count_if(image.pixels.begin(), image.pixels.end(),
                                          [threshold](const Rgb& p) { return p.max_channel() < threshold; }));
}

// A pixel is whitish when every channel reaches min_level and the channels lie within max_spread
// of each other; with 230 and 20, (240, 250, 255) counts, while (230, 255, 255) does not.
int count_whitish(const Image& image, int min_level, int max_spread)
{
    return static_cast<int>(std::count_if(image.pixels.begin(), image.pixels.end(), [&](const Rgb& p) {
        return p.min_channel() >= min_level && p.max_channel() - p.min_channel() <= max_spread;
    }));
}

double partly_lit_share(const Image& image)
{
    const int lit = count_lit(image);
    if (lit == 0) {
        return 0.0;
    }
    // The numerator tests LIT_THRESHOLD against the strongest channel, but the brightness level on
    // the mean-based brightness.
    const auto partly = std::count_if(image.pixels.begin(), image.pixels.end(), [](const Rgb& p) {
        return p.max_channel() >= LIT_THRESHOLD && p.brightness() < PARTLY_LIT_LEVEL;
    });
    return static_cast<double>(partly) / lit;
}

double light_colour_share(const Image& image)
{
    const int lit = count_lit(image);
    if (lit == 0) {
        return 0.0;
    }
    const auto light = std::count_if(image.pixels.begin(), image.pixels.end(), [](const Rgb& p) {
        // Pale colours only: the weakest channel must be at least half the strongest, so (200,
        // 120, 100) counts and (200, 120, 99) does not.
        return p.max_channel() >= LIT_THRESHOLD && 2 * p.min_channel() >= p.max_channel();
    });
    return static_cast<double>(light) / lit;
}

int count_changed(const Image& a, const Image& b, int tolerance)
{
    // -1 marks a size mismatch, which no real count can equal.
    if (a.width != b.width || a.height != b.height) {
        return -1;
    }
    int changed = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        // A pixel counts once, however many of its channels differ by more than the tolerance.
        if (std::abs(a.pixels[i].r - b.pixels[i].r) > tolerance || std::abs(a.pixels[i].g - b.pixels[i].g) > tolerance ||
            std::abs(a.pixels[i].b - b.pixels[i].b) > tolerance) {
            ++changed;
        }
    }
    return changed;
}

double mean_difference(const Image& a, const Image& b)
{
    if (a.width != b.width || a.height != b.height || a.empty()) {
        // Unlike count_changed, an empty pair also gives -1, since its mean would divide by zero.
        return -1.0;
    }
    double sum = 0.0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        sum += std::abs(a.pixels[i].r - b.pixels[i].r) + std::abs(a.pixels[i].g - b.pixels[i].g) +
               std::abs(a.pixels[i].b - b.pixels[i].b);
    }
    // The mean absolute difference per channel, on the same 0 to 255 scale as the pixels.
    return sum / (3.0 * static_cast<double>(a.pixels.size()));
}

Exposure measure_exposure(const Image& image)
{
    Exposure exposure;
    if (image.empty()) {
        // An empty image returns the Exposure as default-constructed.
        return exposure;
    }
    int lit = 0;
    int white = 0;
    for (const Rgb& p : image.pixels) {
        // Lit here is judged by brightness against GREY_LIT_LEVEL, not by the strongest channel,
        // and white is counted only among lit pixels.
        if (p.brightness() >= GREY_LIT_LEVEL) {
            ++lit;
            if (p.min_channel() >= PURE_WHITE_LEVEL) {
                ++white;
            }
        }
    }
    exposure.lit_share = static_cast<double>(lit) / static_cast<double>(image.pixels.size());
    exposure.white_share_of_lit = lit == 0 ? 0.0 : static_cast<double>(white) / lit;
    return exposure;
}

std::vector<Blob> find_blobs(const Image& image, int threshold)
{
    std::vector<Blob> blobs;
    const int w = image.width;
    const int h = image.height;
    // Pixels are indexed as y * w + x, the same order as the start loop and image.pixels.
    std::vector<char> seen(image.pixels.size(), 0);
    std::vector<int> stack;
    auto lit = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && image.at(x, y).max_channel() >= threshold;
    };
    const int dx[4] = {1, -1, 0, 0};
    const int dy[4] = {0, 0, 1, -1};
    // Blobs come out in row-major order of their first pixel, the topmost and then leftmost one.
    for (int start = 0; start < w * h; ++start) {
        if (seen[start] || !lit(start % w, start / w)) {
            continue;
        }
        Blob blob;
        int rim_count = 0;
        double rim_sum = 0.0;
        double sum = 0.0;
        stack.push_back(start);
        // Marking a pixel when it is pushed, not when it is popped, keeps it from being pushed
        // twice, so each pixel is counted once.
        seen[start] = 1;
        while (!stack.empty()) {
            const int index = stack.back();
            stack.pop_back();
            const int x = index % w;
            const int y = index / w;
            const Rgb& p = image.at(x, y);
            ++blob.size;
            sum += p.brightness();
            blob.centre_x += x;
            blob.centre_y += y;
            // The strict comparison keeps the first pixel found at the highest brightness.
            if (p.brightness() > blob.peak.brightness()) {
                blob.peak = p;
            }
            bool on_rim = false;
            for (int k = 0; k < 4; ++k) {
                const int nx = x + dx[k];
                const int ny = y + dy[k];
                // A neighbour that is unlit or outside the image makes the pixel part of the
                // blob's rim.
                if (!lit(nx, ny)) {
                    on_rim = true;
                    continue;
                }
                const int next = ny * w + nx;
                if (!seen[next]) {
                    seen[next] = 1;
                    stack.push_back(next);
                }
            }
            if (on_rim) {
                ++rim_count;
                rim_sum += p.brightness();
            }
        }
        blob.mean_brightness = sum / blob.size;
        blob.rim_brightness = rim_count > 0 ? rim_sum / rim_count : blob.mean_brightness;
        // The centre is the mean of the member coordinates, summed in the loop and divided once
        // here.
        blob.centre_x /= blob.size;
        blob.centre_y /= blob.size;
        blobs.push_back(blob);
    }
    return blobs;
}

RegionSummary summarise_region(const Image& image, int centre_x, int centre_y, int radius)
{
    RegionSummary summary;
    // Neighbours outside the image never count as black.
    auto black = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < image.width && y < image.height &&
               image.at(x, y).max_channel() < BLACK_THRESHOLD;
    };
    // The square is 2 * radius + 1 pixels wide, clipped to the image: radius 2 at the corner (0,
    // 0) covers 3 x 3 = 9 pixels.
    for (int y = std::max(0, centre_y - radius); y <= std::min(image.height - 1, centre_y + radius); ++y) {
        for (int x = std::max(0, centre_x - radius); x <= std::min(image.width - 1, centre_x + radius); ++x) {
            const Rgb& p = image.at(x, y);
            ++summary.pixels;
            summary.black += p.max_channel() < BLACK_THRESHOLD ? 1 : 0;
            summary.lit += p.max_channel() >= LIT_THRESHOLD ? 1 : 0;
            if (p.min_channel() >= WHITE_LEVEL) {
                ++summary.white;
                if (black(x + 1, y) || black(x - 1, y) || black(x, y + 1) || black(x, y - 1)) {
                    ++summary.white_next_to_black;
                }
            }
        }
    }
    return summary;
}

bool lit_centroid(const Image& image, double& x, double& y, int threshold)
{
    double sx = 0.0;
    double sy = 0.0;
    long count = 0;
    for (int row = 0; row < image.height; ++row) {
        for (int column = 0; column < image.width; ++column) {
            if (image.at(column, row).max_channel() >= threshold) {
                sx += column;
                sy += row;
                ++count;
            }
        }
    }
    // With nothing lit, x and y are left as they were.
    if (count == 0) {
        return false;
    }
    x = sx / static_cast<double>(count);
    y = sy / static_cast<double>(count);
    return true;
}

bool write_png(const Image& image, const std::string& path)
{
    if (image.empty()) {
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        // If only the info struct failed, no pointer to it is passed.
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        std::fclose(file);
        return false;
    }
    // libpng reports errors by jumping back here, so the structs and the file are released on that
    // path too.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    static_assert(sizeof(Rgb) == 3, "rows are written straight from the pixel array");
    for (int row = 0; row < image.height; ++row) {
        png_write_row(png, reinterpret_cast<png_const_bytep>(&image.pixels[static_cast<size_t>(row) * image.width]));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Success also needs the close, since buffered data may fail to reach the file only then.
    return std::fclose(file) == 0;
}

std::string save_shot(const Image& image, const std::string& name)
{
    const char* directory = std::getenv("E2E_SHOT_DIR");
    if (directory == nullptr || *directory == '\0') {
        return "";
    }
    std::error_code ignored;
    // A failure to create the folder is ignored here; it shows up as write_png failing to open the
    // file, which returns an empty path.
    std::filesystem::create_directories(directory, ignored);
    const std::string path = std::string(directory) + "/" + name + ".png";
    return write_png(image, path) ? path : "";
}

}  // namespace e2e
