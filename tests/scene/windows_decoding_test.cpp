// The sprite decoding on Windows, in real processes: what the Windows Imaging
// Component and SDL's BMP reader make of real files, in this process and in
// the decoder; the formats Windows cannot read, and damaged files, refused
// in words; a decoder that cannot start or goes astray (a stand-in that
// does so for real) costs a reason and leaves no process behind; the
// decoder is handed the image and a pipe and nothing else; and the real
// decoder decodes only when confined.
#include "scene/decoder_output.h"
#include "scene/image_checks.h"
#include "scene/image_decode.h"
#include "tests/scene/decoded_image.h"
#include "tests/scene/image_files.h"
#include "tests/support/environment.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;
using Bytes = std::vector<std::uint8_t>;

const std::string CORPUS = LORENZ_FLIGHT_SPRITE_CORPUS;
const std::string DECODER = LORENZ_FLIGHT_SPRITE_DECODER;
const std::string REAL_DECODER = LORENZ_FLIGHT_REAL_SPRITE_DECODER;
const std::string STAND_IN = LORENZ_FLIGHT_STAND_IN_DECODER;

// How many processes run the program of that file name.
int processes_named(const std::string& path)
{
    const std::string name = path.substr(path.find_last_of("\\/") + 1);
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        count += lstrcmpiA(entry.szExeFile, name.c_str()) == 0 ? 1 : 0;
    }
    CloseHandle(snapshot);
    return count;
}

bool under_wine()
{
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// The file under the name the program gives its sprite, whatever its format.
std::string as_sprite(const TempDir& dir, const Bytes& bytes)
{
    const std::string path = dir.file("particle.bmp");
    write_bytes(path, bytes);
    return path;
}

// Decodes in this process and through the tests' decoder: both must come to
// the same.
DecodedImage decoded_both_ways(const TempDir& dir, const Bytes& bytes)
{
    const std::string path = as_sprite(dir, bytes);
    SDL_SetError("stale");
    const DecodedImage here = describe(decode_image_bytes(bytes, path.c_str()));
    SDL_SetError("stale");
    const DecodedImage there = describe(decode_image_with(DECODER, path.c_str(), DECODE_TIME_LIMIT));
    EXPECT_EQ(there, here);
    return here;
}

void put_big_endian_32(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void put_chunk(Bytes& png, const char* type, const Bytes& data)
{
    put_big_endian_32(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = start; i < png.size(); ++i) {
        crc ^= png[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
        }
    }
    put_big_endian_32(png, ~crc);
}

std::uint32_t adler32(const Bytes& bytes)
{
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : bytes) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

// A PNG of the given header (size, bit depth, colour type) and compressed
// pixel data.
Bytes png(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colour_type, const Bytes& idat)
{
    Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put_big_endian_32(header, width);
    put_big_endian_32(header, height);
    header.insert(header.end(), {depth, colour_type, 0, 0, 0});
    put_chunk(file, "IHDR", header);
    put_chunk(file, "IDAT", idat);
    put_chunk(file, "IEND", {});
    return file;
}

// A black PNG of one bit a pixel, its rows in stored (uncompressed) deflate
// blocks: a whole, valid image of any size, two megabytes at 4097 x 4096.
Bytes black_png(std::uint32_t width, std::uint32_t height)
{
    const Bytes rows(static_cast<std::size_t>((width + 7) / 8 + 1) * height, 0);  // each: filter 0, then the bits
    Bytes idat = {0x78, 0x01};
    for (std::size_t at = 0; at < rows.size(); at += 65535) {
        const std::size_t length = std::min<std::size_t>(65535, rows.size() - at);
        idat.push_back(at + length == rows.size() ? 1 : 0);
        idat.insert(idat.end(), {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                 static_cast<std::uint8_t>(~length), static_cast<std::uint8_t>(~length >> 8)});
        idat.insert(idat.end(), rows.begin() + static_cast<std::ptrdiff_t>(at),
                    rows.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    put_big_endian_32(idat, adler32(rows));
    return png(width, height, 1, 0, idat);
}

// Palette images stay palette images, one byte a pixel; alpha is kept.
TEST(WindowsDecoding, KeepsPaletteImagesAndAlphaAsTheyAre)
{
    const TempDir dir;
    const DecodedImage palette = decoded_both_ways(dir, read_bytes(CORPUS + "/small-palette.gif"));
    ASSERT_TRUE(palette.decoded) << palette.reason;
    EXPECT_EQ(palette.bytes_per_pixel, 1);
    EXPECT_EQ(palette.colours.front() >> 8, 0xCC0033u);

    const DecodedImage alpha = decoded_both_ways(dir, read_bytes(CORPUS + "/rgba64.png"));
    ASSERT_TRUE(alpha.decoded) << alpha.reason;
    EXPECT_EQ(alpha.bytes_per_pixel, 4);
    EXPECT_NE(alpha.masks[3], 0u);
}

TEST(WindowsDecoding, RefusesTheFormatsWindowsCannotReadInWords)
{
    const TempDir dir;
    for (const char* file : {"small.pcx", "small.xpm", "small.xcf", "small.pbm", "small.lbm", "small.xv",
                             "text.bmp"}) {
        SCOPED_TRACE(file);
        const Bytes bytes = read_bytes(CORPUS + "/" + file);
        const DecodedImage decoded = decoded_both_ways(dir, bytes);
        EXPECT_FALSE(decoded.decoded);
        EXPECT_EQ(decoded.reason, unreadable_on_windows(bytes, "particle.bmp"));
    }
}

// Damaged files of formats Windows reads fail with a reason, in this process
// and in the decoder alike; an image larger than a sprite may be is refused
// before its pixels are made.
TEST(WindowsDecoding, FailsCleanlyOnDamagedAndOversizedFiles)
{
    const TempDir dir;
    const Bytes whole = read_bytes(CORPUS + "/small.png");
    const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    const std::string no_deflate = "these bytes are no deflate stream";
    const struct {
        const char* name;
        Bytes bytes;
        std::string reason_start;
    } cases[] = {
        {"a PNG cut in half", cut, "Couldn't decode the PNG image (Windows Imaging Component error 0x"},
        {"a PNG whose pixels are no deflate stream", png(8, 6, 8, 2, Bytes(no_deflate.begin(), no_deflate.end())),
         "Couldn't decode the PNG image (Windows Imaging Component error 0x"},
        {"a PNG of nothing but its signature", Bytes(whole.begin(), whole.begin() + 8), "Couldn't decode the PNG image"},
        {"a BMP cut short", read_bytes(CORPUS + "/truncated-pixels.bmp"), ""},
        {"a BMP header cut short", read_bytes(CORPUS + "/truncated-header.bmp"), ""},
        {"an empty file", {}, "Unsupported image format: Windows reads"},
        {"a PNG of 4097 x 4096 pixels", black_png(4097, 4096),
         "The image has 4097 x 4096 pixels, more than the 16777216 a sprite may have"},
        {"a BMP claiming 4097 x 4096 pixels", read_bytes(CORPUS + "/huge-frame.bmp"),
         "The image has 4097 x 4096 pixels, more than the 16777216 a sprite may have"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedImage decoded = decoded_both_ways(dir, c.bytes);
        EXPECT_FALSE(decoded.decoded);
        EXPECT_FALSE(decoded.reason.empty());
        EXPECT_EQ(decoded.reason.substr(0, c.reason_start.size()), c.reason_start) << decoded.reason;
    }
    // As large as a sprite may be, it is read. (In this process only: through
    // Wine's pipes its 64 MB take longer than the decoder is given.)
    const SurfaceHandle largest = decode_image_bytes(black_png(4096, 4096), "particle.bmp");
    EXPECT_NE(largest, nullptr) << SDL_GetError();
}

class StandInDecoder : public ::testing::Test {
protected:
    void TearDown() override { clear_environment("STAND_IN_DECODER_DOES"); }

    SurfaceHandle decode_with_stand_in(const std::string& does, milliseconds limit = DECODE_TIME_LIMIT)
    {
        set_environment("STAND_IN_DECODER_DOES", does);
        const std::string sprite = as_sprite(dir, read_bytes(CORPUS + "/small.png"));
        SDL_SetError("stale");
        return decode_image_with(STAND_IN, sprite.c_str(), limit);
    }
    TempDir dir;
};

// Whatever becomes of the decoder, the program gets a reason, within the
// time limit, and no process is left.
TEST_F(StandInDecoder, ADecoderThatCannotStartOrGoesAstrayIsReported)
{
    const milliseconds limit(2000);
    const std::string timed_out = "The image decoder ran for more than 2 seconds and was stopped";
    const struct {
        const char* does;
        std::string reason;
        milliseconds limit;
    } cases[] = {
        {"crash", DECODER_CRASHED, limit},
        {"hang", timed_out, limit},
        {"hang-with-output-closed", timed_out, limit},
        {"say", "Not an image: 42", limit},
        {"status-3", "The image decoder ended with status 3", limit},
        {"nothing", "The image decoder handed back no whole image", limit},
        {"part", "The image decoder handed back no whole image", limit},
        // Time enough to write more than any image through Wine's pipes.
        {"endless", "The image decoder handed back no whole image", milliseconds(20000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.does);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(decode_with_stand_in(c.does, c.limit), nullptr);
        EXPECT_LT(std::chrono::steady_clock::now() - started, c.limit + milliseconds(1500));
        EXPECT_EQ(SDL_GetError(), c.reason);
        EXPECT_EQ(processes_named(STAND_IN), 0);
    }
}

TEST_F(StandInDecoder, AMissingDecoderIsNamed)
{
    const std::string missing = dir.file("sprite_decoder.exe");
    const std::string sprite = as_sprite(dir, read_bytes(CORPUS + "/small.png"));
    SDL_SetError("stale");
    EXPECT_EQ(decode_image_with(missing, sprite.c_str(), DECODE_TIME_LIMIT), nullptr);
    const std::string start = "Couldn't start the image decoder " + missing + ": ";
    const std::string reason = SDL_GetError();
    EXPECT_EQ(reason.substr(0, start.size()), start);
    EXPECT_GT(reason.size(), start.size());
}

// The decoder gets the image file as its standard input and a pipe as its
// standard output, and nothing else: no standard error, and no handle of
// the program's, even one that may be inherited.
TEST_F(StandInDecoder, IsHandedTheImageAndAPipeAndNothingElse)
{
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    const HANDLE other = CreateFileA(dir.file("other").c_str(), GENERIC_WRITE, 0, &inheritable, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    set_environment("STAND_IN_DECODER_OTHER_HANDLE", std::to_string(reinterpret_cast<std::uintptr_t>(other)));
    EXPECT_EQ(decode_with_stand_in("describe-handles"), nullptr);
    const std::string described = SDL_GetError();
    clear_environment("STAND_IN_DECODER_OTHER_HANDLE");
    CloseHandle(other);
    const std::string size = std::to_string(read_bytes(CORPUS + "/small.png").size());
    const std::string handed = "input file of " + size + " bytes, output pipe";
    if (!under_wine()) {
        EXPECT_EQ(described, handed + ", error none, nothing else");
        return;
    }
    EXPECT_EQ(described.substr(0, handed.size()), handed) << described;
    GTEST_SKIP() << "under Wine, which hands a started process every handle that may be inherited, whatever list "
                    "it is given, and its own console for a standard error it is given none: that the decoder "
                    "gets the image and the pipe and nothing else only Windows itself can show (here: "
                 << described << ")";
}

// The shipped sprite, byte for byte, is decoded in this process: the
// decoder, one that crashes, is not started. A file of the same size that
// differs in its last byte goes to the decoder, which reads it from its
// first byte on, however far this process read it.
TEST(WindowsDecoderLaunch, DecodesOnlyTheShippedSpriteInThisProcess)
{
    const TempDir dir;
    const Bytes shipped = read_bytes(CORPUS + "/shipped-sprite.bmp");
    set_environment("STAND_IN_DECODER_DOES", "crash");
    const std::string sprite = as_sprite(dir, shipped);
    const DecodedImage here = describe(decode_image_bytes(shipped, sprite.c_str()));
    ASSERT_TRUE(here.decoded) << here.reason;
    EXPECT_EQ(describe(decode_image_with(STAND_IN, sprite.c_str(), DECODE_TIME_LIMIT)), here);
    clear_environment("STAND_IN_DECODER_DOES");

    Bytes changed = shipped;
    changed.back() ^= 1;
    const std::string other = as_sprite(dir, changed);
    const DecodedImage expected = describe(decode_image_bytes(changed, other.c_str()));
    ASSERT_TRUE(expected.decoded) << expected.reason;
    EXPECT_EQ(describe(decode_image_with(DECODER, other.c_str(), DECODE_TIME_LIMIT)), expected);
}

// The real decoder decodes only where it finds itself confined: in a job
// that bounds its memory, its processor time and its processes, with a
// token of low integrity. Wine accepts all of these and enforces none: the
// decoder there finds no limit in its job and its integrity high, and
// refuses, naming what it misses.
TEST(WindowsDecoderSandbox, TheRealDecoderDecodesOnlyConfined)
{
    const TempDir dir;
    const std::string sprite = as_sprite(dir, read_bytes(CORPUS + "/small.png"));
    SDL_SetError("stale");
    const DecodedImage decoded = describe(decode_image_with(REAL_DECODER, sprite.c_str(), DECODE_TIME_LIMIT));
    if (!under_wine()) {
        EXPECT_TRUE(decoded.decoded) << decoded.reason;
        return;
    }
    EXPECT_FALSE(decoded.decoded);
    EXPECT_EQ(decoded.reason,
              "The image decoder cannot sandbox itself here (no memory limit, no process limit, no processor time "
              "limit, integrity level 0x3000, not low), so it decodes nothing");
    GTEST_SKIP() << "under Wine, which accepts a job's memory, process and processor time limits and a token of "
                    "low integrity but enforces none of them: the decoder refuses, as it must, and only Windows "
                    "itself can show it confined and decoding";
}

}  // namespace
