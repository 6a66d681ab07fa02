// The sprite decoder program and the program's side of it, in real
// processes: what the decoder hands back is what decoding in this process
// makes of the file; a decoder that cannot start, crashes, hangs or hands
// back something else costs a reason and leaves no process behind; the
// shipped sprite needs no decoder at all.
#include "scene/decoder_output.h"
#include "scene/image_decode.h"
#include "tests/scene/decoded_image.h"
#include "tests/scene/image_files.h"
#include "tests/scene/without_seccomp_filters.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;
using Bytes = std::vector<std::uint8_t>;

const std::string DECODER = LORENZ_FLIGHT_SPRITE_DECODER;
const std::string CORPUS = LORENZ_FLIGHT_SPRITE_CORPUS;
const std::string KNOWN_FAILURES = LORENZ_FLIGHT_KNOWN_FAILURES;
const std::string SHIPPED_SPRITE = LORENZ_FLIGHT_SHIPPED_SPRITE;
// A sprite of someone's own: decoded by the decoder.
const std::string OWN_SPRITE = CORPUS + "/small.png";

// True when this process has no child left, running or unreaped.
bool no_child_left()
{
    return waitpid(-1, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

DecodedImage decoded_here(const std::string& path)
{
    return describe(decode_image_bytes(read_bytes(path), path.c_str()));
}

// A stand-in for the decoder: a shell script, executable or not.
std::string write_stand_in(const TempDir& dir, const std::string& body, bool executable = true)
{
    const std::string path = dir.file("sprite_decoder");
    const std::string script = "#!/bin/sh\n" + body + "\n";
    write_bytes(path, Bytes(script.begin(), script.end()));
    chmod(path.c_str(), executable ? 0755 : 0644);
    return path;
}

void put_big_endian_32(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

std::uint32_t crc32(const Bytes& bytes, std::size_t from)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
        }
    }
    return ~crc;
}

void put_chunk(Bytes& png, const char* type, const Bytes& data, bool good_crc = true)
{
    put_big_endian_32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    put_big_endian_32(png, crc32(png, start) ^ (good_crc ? 0 : 1));
}

// A 1 x 1 RGB PNG of the colour, with `bad_chunks` private ancillary chunks
// whose checksums are wrong before its pixels: libpng warns about each on
// standard error, skips it, and reads the image.
Bytes png_with_bad_chunks(int bad_chunks, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    put_chunk(png, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0});
    for (int i = 0; i < bad_chunks; ++i) {
        put_chunk(png, "prVt", {'x'}, false);
    }
    // One stored deflate block of the row: filter byte 0, then the pixel.
    const Bytes row = {0, r, g, b};
    std::uint32_t a = 1, s = 0;
    for (const std::uint8_t byte : row) {
        a = (a + byte) % 65521;
        s = (s + a) % 65521;
    }
    Bytes idat = {0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF};
    idat.insert(idat.end(), row.begin(), row.end());
    put_big_endian_32(idat, s << 16 | a);
    put_chunk(png, "IDAT", idat);
    put_chunk(png, "IEND", {});
    return png;
}

// An uncompressed 24-bit TGA of 2 x 1 pixels, red then green, top row first.
Bytes red_green_tga()
{
    Bytes tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0x20};
    const Bytes pixels = {0, 0, 255, 0, 255, 0};  // blue, green, red each
    tga.insert(tga.end(), pixels.begin(), pixels.end());
    return tga;
}

}  // namespace

// Every format, palette and bit width in the corpus comes back from the
// decoder as decoding in this process makes it: same size, format, pixel
// values and colours, or the same reason.
TEST(SpriteDecoder, HandsBackWhatDecodingHereMakesOfEveryCorpusFile)
{
    const std::vector<std::string> files = corpus_files(CORPUS);
    ASSERT_GE(files.size(), 30u);
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const DecodedImage expected = decoded_here(path);
        SDL_SetError("stale");
        EXPECT_EQ(describe(decode_image_with(DECODER, path.c_str(), DECODE_TIME_LIMIT)), expected);
    }
    EXPECT_TRUE(no_child_left());
}

// The damaged files on which SDL_image goes astray: zeros past the end and
// the PCX check end two of them in a reason, the decoder's crash and its
// endless loop end the others, and no decoder is left running.
TEST(SpriteDecoder, EndsInAReasonWhereSdlImageGoesAstray)
{
    struct Case {
        const char* file;
        milliseconds time_limit;
        std::string reason;
    };
    const Case cases[] = {
        {"png-endless-loop.png", DECODE_TIME_LIMIT, "Error reading the PNG file."},
        {"pcx-short-lines.pcx", DECODE_TIME_LIMIT,
         "Damaged PCX file: its lines are shorter than its width (1000 pixels)"},
        {"gif-null-dereference.gif", DECODE_TIME_LIMIT, DECODER_CRASHED},
        {"xpm-missing-rows.xpm", DECODE_TIME_LIMIT, DECODER_CRASHED},
        {"gif-endless-loop.gif", milliseconds(1000), "The image decoder ran for more than 1 second and was stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        SDL_SetError("stale");
        const SurfaceHandle image = decode_image_with(DECODER, (KNOWN_FAILURES + "/" + c.file).c_str(), c.time_limit);
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(SDL_GetError(), c.reason);
        EXPECT_TRUE(no_child_left());
    }
}

// SDL_image reads a TGA file, which has no signature, only when its name
// ends in .tga: the decoder, which reads the file's bytes, is told the name.
TEST(SpriteDecoder, TakesTheTypeHintFromTheFileName)
{
    const TempDir dir;
    for (const char* name : {"sprite.tga", "particle.bmp"}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        write_bytes(path, red_green_tga());
        SDL_SetError("stale");
        const DecodedImage decoded = describe(decode_image_with(DECODER, path.c_str(), DECODE_TIME_LIMIT));
        if (std::string(name) == "sprite.tga") {
            ASSERT_TRUE(decoded.decoded) << decoded.reason;
            EXPECT_EQ(decoded.colours, (std::vector<std::uint32_t>{0xFF0000FF, 0x00FF00FF}));
        } else {
            EXPECT_FALSE(decoded.decoded);
            EXPECT_EQ(decoded.reason, "Unsupported image format");
        }
    }
}

// A library may warn without end about a damaged file: only the first lines
// of its messages reach standard error, and the image still comes back.
TEST(SpriteDecoder, PassesOnTheFirstLinesOfItsLibrariesMessages)
{
    const TempDir dir;
    const std::string path = dir.file("particle.bmp");
    write_bytes(path, png_with_bad_chunks(50, 10, 20, 30));
    testing::internal::CaptureStderr();
    const DecodedImage decoded = describe(decode_image_with(DECODER, path.c_str(), DECODE_TIME_LIMIT));
    const std::string messages = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(decoded.decoded) << decoded.reason;
    EXPECT_EQ(decoded.colours, std::vector<std::uint32_t>{0x0A141EFF});
    std::string expected;
    for (int line = 0; line < 20; ++line) {
        expected += "libpng warning: prVt: CRC error\n";
    }
    EXPECT_EQ(messages, expected);
}

// A FIFO named like the sprite holds up neither the program nor the
// decoder, whether or not something holds it open for writing.
TEST(SpriteDecoder, IsNotHeldUpByAFifo)
{
    const TempDir dir;
    const std::string fifo = dir.file("particle.bmp");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const bool writer : {false, true}) {
        SCOPED_TRACE(writer ? "a writer that writes nothing" : "no writer");
        const int held = writer ? open(fifo.c_str(), O_RDWR | O_NONBLOCK) : -1;
        SDL_SetError("stale");
        EXPECT_EQ(decode_image_with(DECODER, fifo.c_str(), DECODE_TIME_LIMIT), nullptr);
        EXPECT_STREQ(SDL_GetError(), "Unsupported image format");
        if (held >= 0) {
            close(held);
        }
        EXPECT_TRUE(no_child_left());
    }
}

// Where no sandbox can be made (under qemu-user, seccomp() is not there
// and prctl() refuses a filter), the decoder decodes nothing and says why.
TEST(SpriteDecoder, RefusesToDecodeWhereItCannotSandboxItself)
{
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const int image = open(OWN_SPRITE.c_str(), O_RDONLY);
    ASSERT_GE(image, 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!act_as_a_system_without_seccomp_filters() || dup2(image, STDIN_FILENO) < 0 ||
            dup2(output[1], STDOUT_FILENO) < 0) {
            _exit(100);
        }
        execl(DECODER.c_str(), "sprite_decoder", "particle.bmp", static_cast<char*>(nullptr));
        _exit(101);
    }
    close(output[1]);
    close(image);
    std::string said;
    char chunk[256];
    ssize_t got;
    while ((got = read(output[0], chunk, sizeof chunk)) > 0) {
        said.append(chunk, static_cast<std::size_t>(got));
    }
    close(output[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string start = "The image decoder cannot sandbox itself here (seccomp: ";
    const std::string end = "), so it decodes nothing\n";
    ASSERT_GT(said.size(), start.size() + end.size()) << said;
    EXPECT_EQ(said.substr(0, start.size()), start) << said;
    EXPECT_EQ(said.substr(said.size() - end.size()), end) << said;
}

// Whatever becomes of the decoder, the program gets a reason, within the
// time limit, and no process is left.
TEST(DecoderLaunch, ReportsADecoderThatCannotStartOrGoesAstray)
{
    struct Case {
        const char* name;
        std::string body;  // empty: no decoder at all
        bool executable;
        std::string reason;
    };
    const TempDir dir;
    const std::string stand_in = dir.file("sprite_decoder");
    const milliseconds limit(2000);
    const std::string timed_out = "The image decoder ran for more than 2 seconds and was stopped";
    const Case cases[] = {
        {"missing", "", true, "Couldn't start the image decoder " + stand_in + ": No such file or directory"},
        {"not executable", "exit 0", false, "Couldn't start the image decoder " + stand_in + ": Permission denied"},
        {"killed by a signal", "kill -SEGV $$", true, DECODER_CRASHED},
        {"hangs", "exec sleep 60", true, timed_out},
        {"hangs with its output closed", "exec >&-; exec sleep 60", true, timed_out},
        {"says why it failed", "echo 'Not an image: 42'; exit 1", true, "Not an image: 42"},
        {"fails saying nothing", "exit 3", true, "The image decoder ended with status 3"},
        // As posix_spawn's child ends when it cannot start the program, where
        // posix_spawn cannot tell (under qemu-user).
        {"ends as one that never started", "exit 127", true, DECODER_NOT_RUN},
        {"says why it failed, with that status", "echo 'Not an image: 127'; exit 127", true, "Not an image: 127"},
        {"hands back nothing", "exit 0", true, "The image decoder handed back no whole image"},
        {"hands back a part", "printf 'abcd'", true, "The image decoder handed back no whole image"},
        {"hands back more than any image", "exec cat /dev/zero", true, "The image decoder handed back no whole image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(stand_in.c_str());
        if (!c.body.empty()) {
            write_stand_in(dir, c.body, c.executable);
        }
        SDL_SetError("stale");
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(decode_image_with(stand_in, OWN_SPRITE.c_str(), limit), nullptr);
        EXPECT_LT(std::chrono::steady_clock::now() - started, limit + milliseconds(1000));
        EXPECT_EQ(SDL_GetError(), c.reason);
        EXPECT_TRUE(no_child_left());
    }
}

// The shipped sprite, byte for byte, is decoded in this process: the
// decoder, one that crashes, is not started. A file that differs from it in
// any way, or is no regular file, goes to the decoder.
TEST(DecoderLaunch, DecodesOnlyTheShippedSpriteByteForByteInThisProcess)
{
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        bool in_process;
    };
    const Case cases[] = {
        {"the same bytes", [](Bytes&) {}, true},
        {"the last byte changed", [](Bytes& bytes) { bytes.back() ^= 1; }, false},
        {"a header byte changed", [](Bytes& bytes) { bytes[18] ^= 1; }, false},
        {"one byte less", [](Bytes& bytes) { bytes.pop_back(); }, false},
        {"one byte more", [](Bytes& bytes) { bytes.push_back(0); }, false},
    };
    const Bytes shipped = read_bytes(SHIPPED_SPRITE);
    ASSERT_FALSE(shipped.empty());
    const DecodedImage expected = decoded_here(SHIPPED_SPRITE);
    ASSERT_TRUE(expected.decoded);
    const TempDir dir;
    const std::string crashing = write_stand_in(dir, "kill -SEGV $$");
    const std::string path = dir.file("particle.bmp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = shipped;
        c.change(bytes);
        write_bytes(path, bytes);
        SDL_SetError("stale");
        const SurfaceHandle image = decode_image_with(crashing, path.c_str(), DECODE_TIME_LIMIT);
        if (c.in_process) {
            EXPECT_EQ(describe(image), expected);
        } else {
            EXPECT_EQ(image, nullptr);
            EXPECT_STREQ(SDL_GetError(), DECODER_CRASHED);
        }
    }
    const std::string fifo = dir.file("fifo.bmp");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(decode_image_with(crashing, fifo.c_str(), DECODE_TIME_LIMIT), nullptr);
    EXPECT_STREQ(SDL_GetError(), DECODER_CRASHED);
    EXPECT_TRUE(no_child_left());
}

TEST(DecoderLaunch, TimeOutTextSaysTheLimit)
{
    EXPECT_EQ(decoder_timed_out(DECODE_TIME_LIMIT), "The image decoder ran for more than 4 seconds and was stopped");
    EXPECT_EQ(decoder_timed_out(milliseconds(1000)), "The image decoder ran for more than 1 second and was stopped");
    EXPECT_EQ(decoder_timed_out(milliseconds(1500)), "The image decoder ran for more than 1500 ms and was stopped");
}
