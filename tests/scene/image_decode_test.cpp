// The guarded decoding in this process, on real image files: the fuzz
// corpus (one small file of every format SDL_image reads, and bad or odd
// ones) and the damaged files SDL_image's own decoders go astray on.
#include "scene/image_decode.h"
#include "tests/scene/decoded_image.h"
#include "tests/scene/image_files.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <string>

namespace {

const std::string CORPUS = LORENZ_FLIGHT_SPRITE_CORPUS;
const std::string KNOWN_FAILURES = LORENZ_FLIGHT_KNOWN_FAILURES;

SurfaceHandle decode_file(const std::string& path)
{
    return decode_image_bytes(read_bytes(path), path.c_str());
}

}  // namespace

// Reading the file's bytes, past the end as zeros, and the PCX check change
// nothing for a file SDL_image reads as it should: the same image as
// IMG_Load makes of the file, or the same reason; only an image of more
// pixels than a sprite may have is refused.
TEST(DecodeImageBytes, GivesWhatImgLoadGivesForEveryCorpusFile)
{
    const std::vector<std::string> files = corpus_files(CORPUS);
    ASSERT_GE(files.size(), 30u);
    int images = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        SurfaceHandle loaded(IMG_Load(path.c_str()));
        if (loaded != nullptr && std::int64_t{loaded->w} * loaded->h > MAX_IMAGE_PIXELS) {
            EXPECT_EQ(decode_file(path), nullptr) << "more pixels than a sprite may have";
            continue;
        }
        const DecodedImage expected = describe(loaded);
        const DecodedImage decoded = describe(decode_file(path));
        EXPECT_EQ(decoded, expected);
        images += expected.decoded ? 1 : 0;
    }
    // Most of the corpus decodes; the rest is bad on purpose.
    EXPECT_GE(images, 25);
}

// The damaged files on which SDL_image, reading the file itself, loops for
// ever or reads past its buffers end in a reason instead.
TEST(DecodeImageBytes, EndsInAReasonWhereSdlImageGoesAstray)
{
    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        // libpng finds zeros where it used to find the same chunk again.
        {"png-endless-loop.png", "Error reading the PNG file."},
        // 1000 pixels wide, 1 byte a line: refused before SDL_image reads it.
        {"pcx-short-lines.pcx", "Damaged PCX file: its lines are shorter than its width (1000 pixels)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SDL_SetError("stale");
        const SurfaceHandle image = decode_file(KNOWN_FAILURES + "/" + c.file);
        EXPECT_EQ(image, nullptr);
        EXPECT_STREQ(SDL_GetError(), c.reason);
    }
}

// Lines long enough for the width pass the PCX check: 8-bit planes of a
// line exactly as long as the width, and 1-bit planes, whose lines hold
// eight pixels a byte.
TEST(DecodeImageBytes, ReadsPcxFilesWhoseLinesHoldTheirWidth)
{
    for (const char* file : {"small.pcx", "small-palette.pcx"}) {
        SCOPED_TRACE(file);
        const SurfaceHandle image = decode_file(CORPUS + "/" + file);
        ASSERT_NE(image, nullptr) << SDL_GetError();
        EXPECT_EQ(image->w, 8);
        EXPECT_EQ(image->h, 6);
    }
}

// A run-length coded BMP of a few dozen bytes claims any frame size it
// likes: SDL_image makes the whole surface, and the rest is refused by the
// pixel count, not by either side alone.
TEST(DecodeImageBytes, RefusesImagesOfMoreThanTheMostPixels)
{
    struct Case {
        int width;
        int height;
        const char* reason;  // null: decoded
    };
    const Case cases[] = {
        {4096, 4096, nullptr},
        {4097, 4096, "The image has 4097 x 4096 pixels, more than the 16777216 a sprite may have"},
        {8192, 2049, "The image has 8192 x 2049 pixels, more than the 16777216 a sprite may have"},
        {8192, 2, nullptr},
    };
    const TempDir dir;
    const std::vector<Rgba> palette = {{0, 0, 0, 255}, {255, 255, 255, 255}};
    const std::vector<std::uint8_t> end_of_bitmap = {0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string path = dir.file("huge.bmp");
        write_bmp8_rle(path, c.width, c.height, palette, end_of_bitmap);
        SDL_SetError("stale");
        const SurfaceHandle image = decode_file(path);
        if (c.reason == nullptr) {
            ASSERT_NE(image, nullptr) << SDL_GetError();
            EXPECT_EQ(image->w, c.width);
            EXPECT_EQ(image->h, c.height);
        } else {
            EXPECT_EQ(image, nullptr);
            EXPECT_STREQ(SDL_GetError(), c.reason);
        }
    }
}
