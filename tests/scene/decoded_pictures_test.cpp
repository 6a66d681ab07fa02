// The corpus's small pictures, as every platform's decoding gives them: 8 x 6
// pixels whose rows run from red down to blue, one colour a row, in each
// format a sprite may come in. Decoded in this process and through the
// sprite decoder the tests start (the output format, its reader, the
// decoder's process and all), every row comes out its colour: exactly, or
// within a few steps for JPEG, whose compression loses a little.
#include "scene/image_decode.h"
#include "tests/scene/decoded_image.h"
#include "tests/scene/image_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

const std::string CORPUS = LORENZ_FLIGHT_SPRITE_CORPUS;
const std::string DECODER = LORENZ_FLIGHT_SPRITE_DECODER;

constexpr int WIDTH = 8;
constexpr int HEIGHT = 6;

// Row r of the pictures: red falls and blue rises by 51 a row.
Rgba row_colour(int row)
{
    return {static_cast<std::uint8_t>(255 - 51 * row), 0, static_cast<std::uint8_t>(51 * row), 255};
}

// The picture, written as a 24-bit BMP of someone's own.
std::string own_bmp(const TempDir& dir)
{
    Picture picture{WIDTH, HEIGHT, {}};
    for (int row = 0; row < HEIGHT; ++row) {
        picture.pixels.insert(picture.pixels.end(), WIDTH, row_colour(row));
    }
    const std::string path = dir.file("own.bmp");
    write_bmp24(path, picture);
    return path;
}

void expect_rows(const DecodedImage& image, int tolerance)
{
    ASSERT_TRUE(image.decoded) << image.reason;
    ASSERT_EQ(image.width, WIDTH);
    ASSERT_EQ(image.height, HEIGHT);
    for (int row = 0; row < HEIGHT; ++row) {
        for (int column = 0; column < WIDTH; ++column) {
            const std::uint32_t colour = image.colours[static_cast<std::size_t>(row * WIDTH + column)];
            const Rgba expected = row_colour(row);
            const int channels[3][2] = {{static_cast<int>(colour >> 24 & 0xFF), expected.r},
                                        {static_cast<int>(colour >> 16 & 0xFF), expected.g},
                                        {static_cast<int>(colour >> 8 & 0xFF), expected.b}};
            for (const auto& channel : channels) {
                EXPECT_LE(std::abs(channel[0] - channel[1]), tolerance)
                    << "row " << row << ", column " << column << ": " << std::hex << colour;
            }
        }
    }
}

TEST(DecodedPictures, EveryFormatGivesEachRowItsColourHereAndThroughTheDecoder)
{
    const TempDir dir;
    const struct {
        std::string file;
        int tolerance;
    } cases[] = {
        {CORPUS + "/small.png", 0}, {CORPUS + "/small.gif", 0}, {CORPUS + "/small.jpg", 8},
        {CORPUS + "/small.tif", 0}, {CORPUS + "/small.ico", 0}, {own_bmp(dir), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        {
            SCOPED_TRACE("in this process");
            expect_rows(describe(decode_image_bytes(read_bytes(c.file), "particle.bmp")), c.tolerance);
        }
        {
            SCOPED_TRACE("through the sprite decoder");
            // Named as the program names its sprite, whatever the format.
            const std::string sprite = dir.file("particle.bmp");
            write_bytes(sprite, read_bytes(c.file));
            expect_rows(describe(decode_image_with(DECODER, sprite.c_str(), DECODE_TIME_LIMIT)), c.tolerance);
        }
    }
}

}  // namespace
