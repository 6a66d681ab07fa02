// The guarded in-process decoding, on real image files: the fuzz corpus (one
// small file of every format SDL_image reads, and bad or odd ones) and the
// damaged files SDL_image's own decoders go astray on.
#include "scene/image_decode.h"
#include "tests/scene/decoded_image.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <string>

namespace {

const std::string CORPUS = LORENZ_FLIGHT_SPRITE_CORPUS;
const std::string KNOWN_FAILURES = LORENZ_FLIGHT_KNOWN_FAILURES;

}  // namespace

// Reading past the end as zeros, and the PCX check, change nothing for a
// file SDL_image reads as it should: the same image, or the same reason.
TEST(DecodeImageHere, GivesWhatImgLoadGivesForEveryCorpusFile)
{
    const std::vector<std::string> files = corpus_files(CORPUS);
    ASSERT_GE(files.size(), 30u);
    int images = 0;
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const DecodedImage expected = describe(SurfaceHandle(IMG_Load(path.c_str())));
        const DecodedImage decoded = describe(decode_image_here(path.c_str()));
        EXPECT_EQ(decoded, expected);
        images += expected.decoded ? 1 : 0;
    }
    // Most of the corpus decodes; the rest is bad on purpose.
    EXPECT_GE(images, 25);
}

// The damaged files on which SDL_image, reading the file itself, loops for
// ever or reads past its buffers end in a reason instead.
TEST(DecodeImageHere, EndsInAReasonWhereSdlImageGoesAstray)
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
        const SurfaceHandle image = decode_image_here((KNOWN_FAILURES + "/" + c.file).c_str());
        EXPECT_EQ(image, nullptr);
        EXPECT_STREQ(SDL_GetError(), c.reason);
    }
}

// Lines long enough for the width pass the PCX check: 8-bit planes of a
// line exactly as long as the width, and 1-bit planes, whose lines hold
// eight pixels a byte.
TEST(DecodeImageHere, ReadsPcxFilesWhoseLinesHoldTheirWidth)
{
    for (const char* file : {"small.pcx", "small-palette.pcx"}) {
        SCOPED_TRACE(file);
        const SurfaceHandle image = decode_image_here((CORPUS + "/" + file).c_str());
        ASSERT_NE(image, nullptr) << SDL_GetError();
        EXPECT_EQ(image->w, 8);
        EXPECT_EQ(image->h, 6);
    }
}
