// What the decodings tell of a file before its pixels reach the program: its
// format, from real files of every format in the fuzz corpus and from the
// signatures' edges; the reason a format Windows cannot read is refused
// with; and the pixel limit.
#include "scene/image_checks.h"
#include "scene/image_decode.h"
#include "tests/scene/image_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Directory of the image corpus, fixed when the tests are built.
const std::string CORPUS = LORENZ_FLIGHT_SPRITE_CORPUS;

// Takes a std::string, so a bare literal stops at its first zero byte; the cases with zeros in
// them pass std::string(literal, length) to keep all their bytes.
Bytes bytes_of(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Every file is named particle.bmp, so the expected formats come from the bytes alone; a PNG named
// .bmp must still come out as PNG.
TEST(ImageChecks, NamesTheFormatOfEveryKindOfFileInTheCorpus)
{
    const struct {
        const char* file;
        const char* format;
    } cases[] = {
        {"small.png", "PNG"},  {"rgba64.png", "PNG"},      {"small.gif", "GIF"},   {"small.jpg", "JPEG"},
        {"small.tif", "TIFF"}, {"small.webp", "WebP"},     {"small.ico", "ICO"},   {"small.pcx", "PCX"},
        {"small.xpm", "XPM"},  {"small.xcf", "XCF"},       {"small.pbm", "PNM"},   {"small.pgm", "PNM"},
        {"small.lbm", "ILBM"}, {"small.xv", "XV thumbnail"}, {"four-bit.bmp", "BMP"}, {"shipped-sprite.bmp", "BMP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Bytes bytes = read_bytes(CORPUS + "/" + c.file);
        // read_bytes gives an empty vector for a file it cannot open, so a missing corpus file
        // fails here and not as an unknown format.
        ASSERT_FALSE(bytes.empty());
        const char* format = image_format_name(bytes, "particle.bmp");
        ASSERT_NE(format, nullptr);
        EXPECT_STREQ(format, c.format);
    }
}

// A file that only starts like one, or is too short to tell, is none; TGA,
// which has no signature, is known by its name alone.
TEST(ImageChecks, NamesNoFormatForWhatOnlyLooksLikeOne)
{
    // One table holds both kinds of expectation; a null format means the call must name none.
    const struct {
        const char* name;
        Bytes bytes;
        const char* file_name;
        const char* format;  // null: none
    } cases[] = {
        {"text", read_bytes(CORPUS + "/text.bmp"), "particle.bmp", nullptr},
        {"empty", {}, "particle.bmp", nullptr},
        {"a PNG signature cut short", bytes_of("\x89PNG\r\n"), "particle.bmp", nullptr},
        {"GIF with an unknown version", bytes_of("GIF88a"), "particle.bmp", nullptr},
        {"a PCX header of another version", {0x0A, 0x03, 0x01}, "particle.bmp", nullptr},
        {"RIFF of another kind", bytes_of(std::string("RIFF\x10\0\0\0WAVE", 12)), "particle.bmp", nullptr},
        {"a lone P", bytes_of("P"), "particle.bmp", nullptr},
        {"P7 but no XV thumbnail", bytes_of("P7 331"), "particle.bmp", nullptr},
        {"TIFF, big-endian", bytes_of(std::string("MM\0*", 4)), "particle.bmp", "TIFF"},
        {"CUR", bytes_of(std::string("\0\0\2\0", 4)), "particle.bmp", "CUR"},
        {"anything named .tga", bytes_of("anything"), "sprite.tga", "TGA"},
        {"anything named .TGA", bytes_of("anything"), "dir.d/SPRITE.TGA", "TGA"},
        {"a folder named .tga", bytes_of("anything"), "sprite.tga/particle.bmp", nullptr},
        {"no name at all", bytes_of("anything"), nullptr, nullptr},
    };
    // Each case runs on its own, so one wrong answer does not hide the rest.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* format = image_format_name(c.bytes, c.file_name);
        if (c.format == nullptr) {
            // The message after << is only built when the check fails, and then format is not
            // null, so streaming it is sound.
            EXPECT_EQ(format, nullptr) << format;
        } else {
            // Stops the test before comparing, so the failure reads as no format named rather than
            // a string mismatch.
            ASSERT_NE(format, nullptr);
            EXPECT_STREQ(format, c.format);
        }
    }
}

// A known format is named in the reason, while text.bmp has no format to name and gets the general
// reason; both end with the same list of formats Windows reads.
TEST(ImageChecks, AFormatWindowsCannotReadIsNamedWithTheFormatsItReads)
{
    EXPECT_EQ(unreadable_on_windows(read_bytes(CORPUS + "/small.pcx"), "particle.bmp"),
              "This is a PCX image, which Windows cannot read: Windows reads BMP, PNG, JPEG, GIF, TIFF, ICO and "
              "JPEG XR images");
    EXPECT_EQ(unreadable_on_windows(read_bytes(CORPUS + "/text.bmp"), "particle.bmp"),
              "Unsupported image format: Windows reads BMP, PNG, JPEG, GIF, TIFF, ICO and JPEG XR images");
}

// The limit is 4096 x 4096 = 16777216 pixels, whatever the shape: 8192 x 2048 has exactly that
// many and passes, 8192 x 2049 has 8192 more and fails. For 65536 x 65536 the product is 2^32,
// which would wrap to 0 in 32 bits and pass, so a refusal shows the count is taken wider.
TEST(ImageChecks, PixelLimitRefusesMoreThan4096By4096WithAReason)
{
    const struct {
        int width;
        int height;
        bool within;
    } cases[] = {
        {4096, 4096, true}, {8192, 2048, true}, {0, 0, true},
        {4097, 4096, false}, {8192, 2049, false}, {65536, 65536, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // Setting a known error first proves that the reason checked below was set by this call,
        // not left over from an earlier one.
        SDL_SetError("stale");
        EXPECT_EQ(within_pixel_limit(c.width, c.height), c.within);
        if (!c.within) {
            EXPECT_EQ(std::string(SDL_GetError()), "The image has " + std::to_string(c.width) + " x " +
                                                       std::to_string(c.height) +
                                                       " pixels, more than the 16777216 a sprite may have");
        }
    }
}

}  // namespace
