// Bad and odd sprite images: whatever "particle.bmp" holds, the program says
// what it could not use in its exact words, draws on without the sprite (or
// with what it could make of it), and ends normally on Escape. The image
// files are the fuzz corpus's seeds and the damaged files on which
// SDL_image's own decoders crash, loop or read out of bounds; the rest is
// made here.
#include "tests/e2e/harness/program_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace e2e {
namespace {

namespace fs = std::filesystem;

enum class Kind {
    corpus_file,       // `file` from the corpus, as particle.bmp
    known_failure,     // `file` from the known failures of SDL_image's decoders
    directory,         // particle.bmp is a folder
    dangling_symlink,  // particle.bmp points nowhere
    unreadable,        // the shipped image without read permission for the program's user
};

struct BadSprite {
    const char* name;
    Kind kind;
    const char* file;
    const char* expected_output;
};


class BadSpriteImage : public ProgramTest, public ::testing::WithParamInterface<BadSprite> {
protected:
    // Replaces the shipped image in the working folder; false when the case
    // cannot be set up here (the reason is in skip_reason_).
    bool place_sprite(const BadSprite& sprite, Launch& launch)
    {
        const fs::path target = fs::path(work_dir_) / "particle.bmp";
        switch (sprite.kind) {
        case Kind::corpus_file:
            remove_sprite_image();
            fs::copy_file(fs::path(LORENZ_FLIGHT_SPRITE_CORPUS) / sprite.file, target);
            return true;
        case Kind::known_failure:
            remove_sprite_image();
            fs::copy_file(fs::path(LORENZ_FLIGHT_KNOWN_FAILURES) / sprite.file, target);
            return true;
        case Kind::directory:
            remove_sprite_image();
            fs::create_directory(target);
            return true;
        case Kind::dangling_symlink:
            remove_sprite_image();
            fs::create_symlink(fs::path(work_dir_) / "no-such-image.bmp", target);
            return true;
        case Kind::unreadable:
            fs::permissions(target, fs::perms::none);
            if (geteuid() != 0) {
                return true;
            }
            // Root reads any file: run the program as nobody instead.
            if (access("/usr/bin/setpriv", X_OK) != 0) {
                skip_reason_ = "running as root without setpriv to drop to nobody";
                return false;
            }
            launch.as_nobody = true;
            return true;
        }
        return false;
    }
    std::string skip_reason_;
};

TEST_P(BadSpriteImage, IsReportedAndTheProgramDrawsOnAndQuits)
{
    const BadSprite& sprite = GetParam();
    Launch options;
    if (!place_sprite(sprite, options)) {
        GTEST_SKIP() << skip_reason_;
    }
    launch(options);

    // Frames go on: the statistics caption appears and keeps refreshing.
    ASSERT_TRUE(wait_for_statistics_caption()) << "no frames drawn; " << output();
    const std::vector<std::string> captions = watch_caption(2);
    ASSERT_EQ(captions.size(), 3u) << "the caption stopped changing";

    const std::optional<ExitStatus> status = press_escape_until_exit();
    ASSERT_TRUE(status) << "still running after Escape was held";
    EXPECT_TRUE(status->exited_with(0)) << status->text();
    // Read at the end: the loader's printf lines reach a pipe only when
    // standard output is flushed.
    EXPECT_EQ(output(), sprite.expected_output);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadSpriteImage,
    ::testing::Values(
        BadSprite{"Empty", Kind::corpus_file, "empty.bmp",
                  "SDL_Image load error: Unsupported image format\ncan not load image.\n"},
        BadSprite{"Text", Kind::corpus_file, "text.bmp",
                  "SDL_Image load error: Unsupported image format\ncan not load image.\n"},
        BadSprite{"TruncatedHeader", Kind::corpus_file, "truncated-header.bmp",
                  "SDL_Image load error: Error reading from datastream\ncan not load image.\n"},
        BadSprite{"TruncatedPixels", Kind::corpus_file, "truncated-pixels.bmp",
                  "SDL_Image load error: Error reading from datastream\ncan not load image.\n"},
        BadSprite{"AbsurdDimensions", Kind::corpus_file, "absurd-dimensions.bmp",
                  "SDL_Image load error: Width or height is too large\ncan not load image.\n"},
        // 64 bytes of run-length coded BMP claiming 4097 x 4096 pixels.
        BadSprite{"HugeFrame", Kind::corpus_file, "huge-frame.bmp",
                  "SDL_Image load error: The image has 4097 x 4096 pixels, more than the 16777216 a sprite may have\n"
                  "can not load image.\n"},
        BadSprite{"ZeroByZero", Kind::corpus_file, "zero-by-zero.bmp",
                  "SDL_Image load error: BMP file with bad dimensions (0x0)\ncan not load image.\n"},
        // Palette images are still made into a texture.
        BadSprite{"OneBitBmp", Kind::corpus_file, "one-bit.bmp", "Bad image -- not true color!\n"},
        BadSprite{"FourBitBmp", Kind::corpus_file, "four-bit.bmp", "Bad image -- not true color!\n"},
        // SDL_image strips 16-bit grey to an 8-bit palette image.
        BadSprite{"Grey16Png", Kind::corpus_file, "grey16.png", "Bad image -- not true color!\n"},
        BadSprite{"Rgba64Png", Kind::corpus_file, "rgba64.png", ""},
        BadSprite{"Directory", Kind::directory, nullptr,
                  "SDL_Image load error: Unsupported image format\ncan not load image.\n"},
        BadSprite{"DanglingSymlink", Kind::dangling_symlink, nullptr,
                  "SDL_Image load error: Couldn't open particle.bmp\ncan not load image.\n"},
        BadSprite{"Unreadable", Kind::unreadable, nullptr,
                  "SDL_Image load error: Couldn't open particle.bmp\ncan not load image.\n"},
        // Sizes GLU reads one pixel past, and two it reads exactly.
        BadSprite{"Glu1x3", Kind::corpus_file, "glu-1x3.bmp", ""},
        BadSprite{"Glu1x47", Kind::corpus_file, "glu-1x47.bmp", ""},
        BadSprite{"Glu1x48", Kind::corpus_file, "glu-1x48.bmp", ""},
        BadSprite{"Glu1x100", Kind::corpus_file, "glu-1x100.bmp", ""},
        BadSprite{"Glu2x48", Kind::corpus_file, "glu-2x48.bmp", ""},
        BadSprite{"Glu1x64", Kind::corpus_file, "glu-1x64.bmp", ""},
        BadSprite{"Glu48x1", Kind::corpus_file, "glu-48x1.bmp", ""},
        // Where SDL_image reading the file itself loops for ever: past the
        // end of the file the decoder now reads zeros, and libpng gives up.
        BadSprite{"PngEndlessLoop", Kind::known_failure, "png-endless-loop.png",
                  "SDL_Image load error: Error reading the PNG file.\ncan not load image.\n"},
        // Decoders that crash, or loop however the file is read, are stopped.
        BadSprite{"GifNullDereference", Kind::known_failure, "gif-null-dereference.gif",
                  "SDL_Image load error: The image decoder crashed on this file\ncan not load image.\n"},
        BadSprite{"XpmMissingRows", Kind::known_failure, "xpm-missing-rows.xpm",
                  "SDL_Image load error: The image decoder crashed on this file\ncan not load image.\n"},
        BadSprite{"GifEndlessLoop", Kind::known_failure, "gif-endless-loop.gif",
                  "SDL_Image load error: The image decoder ran for more than 4 seconds and was stopped\n"
                  "can not load image.\n"},
        // Refused before the decoder reads past its line buffer.
        BadSprite{"PcxShortLines", Kind::known_failure, "pcx-short-lines.pcx",
                  "SDL_Image load error: Damaged PCX file: its lines are shorter than its width (1000 pixels)\n"
                  "can not load image.\n"}),
    [](const ::testing::TestParamInfo<BadSprite>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
