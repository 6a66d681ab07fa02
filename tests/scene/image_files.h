// Real image files for the loader tests, written byte by byte so that each
// one has exactly the pixel layout a test means to exercise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Rgba {
    std::uint8_t r, g, b, a;
    bool operator==(const Rgba& other) const
    {
        return r == other.r && g == other.g && b == other.b && a == other.a;
    }
};

// Pixels are listed top row first, each row left to right, as one looks at
// the picture.
struct Picture {
    int width;
    int height;
    std::vector<Rgba> pixels;
    Rgba at(int column, int row_from_top) const { return pixels[row_from_top * width + column]; }
};

// Uncompressed BMP files (rows stored bottom-up, padded to four bytes):
// 24 bits per pixel (alpha dropped); 16 bits in 5-6-5 bit fields (the top
// bits of each channel kept); 32 bits with an alpha bit field in a V4 header;
// 8 bits through a palette of the picture's distinct colours (alpha dropped;
// at most 256 of them).
void write_bmp24(const std::string& path, const Picture& picture);
void write_bmp16_565(const std::string& path, const Picture& picture);
void write_bmp32_alpha(const std::string& path, const Picture& picture);
void write_bmp8_palette(const std::string& path, const Picture& picture);
// An 8-bit run-length coded BMP of the given size, palette and code bytes
// (count and index pairs, escapes as the format has them).
void write_bmp8_rle(const std::string& path, int width, int height, const std::vector<Rgba>& palette,
                    const std::vector<std::uint8_t>& codes);

// Raw bytes, for files that are not images or are cut short.
std::vector<std::uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// A fresh directory under the system's temporary directory, removed with
// its files when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Removes the directory and its files now (for a child process that
    // ends without running destructors); the destructor then does nothing.
    void remove();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};
