/*
 * Builds BMP files byte by byte for the scene tests, and reads and writes whole files. Each
 * write_bmp function encodes a Picture's pixels into top-down rows through rows_of. The Picture
 * overload of bmp_file then stores those rows bottom-up, padded, and the other overload puts the
 * file header, the info header, the masks or palette and the pixels in order. write_bmp8_rle hands
 * its run-length codes to that last step unchanged. TempDir makes a directory of its own and
 * removes it with everything in it.
 */
#include "tests/scene/image_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace {

// Little-endian, low byte first: 0x1234 becomes 34 12. Only the low 16 bits of value are written.
void put16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(value & 0xFF);
    out.push_back((value >> 8) & 0xFF);
}

// Low half first, so 0x73524742 is stored as 42 47 52 73.
void put32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// Compression codes of the BMP info header.
constexpr std::uint32_t BI_RGB = 0;
constexpr std::uint32_t BI_RLE8 = 1;
constexpr std::uint32_t BI_BITFIELDS = 3;

struct Layout {
    int bits;
    std::uint32_t compression;
    std::uint32_t header_size;                // 40 or 108 (V4)
    std::vector<std::uint32_t> masks;         // after a 40-byte header, or inside V4
    std::vector<Rgba> palette;                // 8-bit only
};

// Assembles file header, info header, masks or palette, and the pixel data
// as it is stored.
std::vector<std::uint8_t> bmp_file(int width, int height, const Layout& layout,
                                   const std::vector<std::uint8_t>& pixels)
{
    std::vector<std::uint8_t> info;
    // The info header opens with its own size, which is how a reader tells a 40-byte header from a
    // 108-byte V4 one.
    put32(info, layout.header_size);
    put32(info, static_cast<std::uint32_t>(width));
    // A positive height means the rows are stored bottom-up.
    put32(info, static_cast<std::uint32_t>(height));
    put16(info, 1);
    put16(info, static_cast<std::uint32_t>(layout.bits));
    put32(info, layout.compression);
    // Size of the pixel data as stored, padding or run-length codes included.
    put32(info, static_cast<std::uint32_t>(pixels.size()));
    // 2835 pixels per metre is about 72 dpi on both axes.
    put32(info, 2835);
    put32(info, 2835);
    // Number of palette colours, 0 when there is no palette.
    put32(info, static_cast<std::uint32_t>(layout.palette.size()));
    put32(info, 0);
    if (layout.header_size == 108) {
        for (std::uint32_t mask : layout.masks) {
            put32(info, mask);  // red, green, blue, alpha
        }
        put32(info, 0x73524742);  // 'sRGB' colour space
        // Nine end-point values and three gammas make 12 zeros. Then 40 + 16 of masks + 4 of
        // colour space + 48 comes to 108.
        for (int i = 0; i < 9 + 3; ++i) {
            put32(info, 0);  // end points and gamma, unused with sRGB
        }
    } else {
        for (std::uint32_t mask : layout.masks) {
            put32(info, mask);
        }
    }
    // A palette entry is stored blue, green, red, then a zero byte.
    for (const Rgba& colour : layout.palette) {
        info.push_back(colour.b);
        info.push_back(colour.g);
        info.push_back(colour.r);
        info.push_back(0);
    }

    std::vector<std::uint8_t> file = {'B', 'M'};
    // Pixels start after the 14-byte file header and the info part: 14 + 40 = 54 for a 24-bit
    // file.
    const std::uint32_t offset = 14 + static_cast<std::uint32_t>(info.size());
    // File size field: the pixel offset plus the pixel data.
    put32(file, offset + static_cast<std::uint32_t>(pixels.size()));
    put32(file, 0);
    put32(file, offset);
    file.insert(file.end(), info.begin(), info.end());
    file.insert(file.end(), pixels.begin(), pixels.end());
    return file;
}

// The pixel rows of an uncompressed file: bottom row first, each padded to
// a multiple of four bytes.
std::vector<std::uint8_t> bmp_file(const Picture& picture, const Layout& layout,
                                   const std::vector<std::vector<std::uint8_t>>& rows_top_down)
{
    std::vector<std::uint8_t> pixels;
    for (int row = picture.height - 1; row >= 0; --row) {
        std::vector<std::uint8_t> bytes = rows_top_down[row];
        // Pads a row to four bytes: 3 pixels at 24 bits are 9 bytes, stored as 12.
        while (bytes.size() % 4 != 0) {
            bytes.push_back(0);
        }
        pixels.insert(pixels.end(), bytes.begin(), bytes.end());
    }
    return bmp_file(picture.width, picture.height, layout, pixels);
}

// Appends each pixel's bytes to its row, left to right, in the encoding the callback chooses.
template <typename PixelBytes>
std::vector<std::vector<std::uint8_t>> rows_of(const Picture& picture, PixelBytes pixel_bytes)
{
    std::vector<std::vector<std::uint8_t>> rows(picture.height);
    for (int row = 0; row < picture.height; ++row) {
        for (int column = 0; column < picture.width; ++column) {
            pixel_bytes(picture.at(column, row), rows[row]);
        }
    }
    return rows;
}

}  // namespace

void write_bmp24(const std::string& path, const Picture& picture)
{
    auto rows = rows_of(picture, [](const Rgba& c, std::vector<std::uint8_t>& out) {
        out.insert(out.end(), {c.b, c.g, c.r});
    });
    write_bytes(path, bmp_file(picture, {24, BI_RGB, 40, {}, {}}, rows));
}

void write_bmp16_565(const std::string& path, const Picture& picture)
{
    auto rows = rows_of(picture, [](const Rgba& c, std::vector<std::uint8_t>& out) {
        // Keeps the top 5, 6 and 5 bits: (255, 128, 0) becomes 0xF800 | 0x0400 | 0 = 0xFC00.
        put16(out, static_cast<std::uint32_t>((c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3)));
    });
    write_bytes(path, bmp_file(picture, {16, BI_BITFIELDS, 40, {0xF800, 0x07E0, 0x001F}, {}}, rows));
}

void write_bmp32_alpha(const std::string& path, const Picture& picture)
{
    auto rows = rows_of(picture, [](const Rgba& c, std::vector<std::uint8_t>& out) {
        // Stored B, G, R, A, which read as a little-endian word matches the masks below.
        out.insert(out.end(), {c.b, c.g, c.r, c.a});
    });
    write_bytes(path, bmp_file(picture,
                               {32, BI_BITFIELDS, 108,
                                {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, {}},
                               rows));
}

void write_bmp8_palette(const std::string& path, const Picture& picture)
{
    std::vector<Rgba> palette;
    // Alpha is dropped, so colours that differ only in alpha share one palette entry. Each new
    // colour takes the next index.
    auto index_of = [&palette](const Rgba& c) {
        const Rgba opaque{c.r, c.g, c.b, 255};
        for (std::size_t i = 0; i < palette.size(); ++i) {
            if (palette[i] == opaque) {
                return static_cast<std::uint8_t>(i);
            }
        }
        // Checked before adding, so every index fits in a byte and a 257th colour throws.
        if (palette.size() == 256) {
            throw std::invalid_argument("more than 256 colours");
        }
        palette.push_back(opaque);
        return static_cast<std::uint8_t>(palette.size() - 1);
    };
    auto rows = rows_of(picture, [&index_of](const Rgba& c, std::vector<std::uint8_t>& out) {
        out.push_back(index_of(c));
    });
    write_bytes(path, bmp_file(picture, {8, BI_RGB, 40, {}, palette}, rows));
}

void write_bmp8_rle(const std::string& path, int width, int height, const std::vector<Rgba>& palette,
                    const std::vector<std::uint8_t>& codes)
{
    // The codes are written as the pixel data exactly as given, with no row padding.
    write_bytes(path, bmp_file(width, height, {8, BI_RLE8, 40, {}, palette}, codes));
}

std::vector<std::uint8_t> read_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened also leaves the stream failed, so that case throws here too.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

TempDir::TempDir()
{
    namespace fs = std::filesystem;
    std::random_device random;
    // Tries up to 100 random names. create_directory returns false for a name that already exists.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("scene_test_" + std::to_string(random()));
        if (fs::create_directory(candidate)) {
            path_ = candidate.string();
        }
    }
    if (path_.empty()) {
        throw std::runtime_error("cannot make a temporary directory");
    }
}

TempDir::~TempDir()
{
    remove();
}

void TempDir::remove()
{
    if (path_.empty()) {
        return;
    }
    std::error_code ignored;
    // The error_code overload does not throw, so the destructor cannot throw. Clearing the path
    // makes a second remove do nothing.
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
}
