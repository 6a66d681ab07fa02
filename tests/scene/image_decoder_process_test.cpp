// The decoder process: the program forks it once, and decode_image then
// hands it the decoding, so the program itself is not forked again. What
// comes back is what the decoder made; a decoder that goes astray, and a
// decoder process that dies or falls silent, cost the program nothing but
// a reason. Everything here happens in real processes.
#include "scene/image_decode_isolated.h"
#include "tests/scene/astray_decoders.h"
#include "tests/scene/decoded_image.h"
#include "tests/scene/image_files.h"
#include "tests/support/poll_until.h"
#include "tests/support/process_table.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;

const std::string CORPUS = LORENZ_FLIGHT_SPRITE_CORPUS;
const std::string SHIPPED_SPRITE = LORENZ_FLIGHT_SHIPPED_SPRITE;
// Decoded through the decoder process, unlike the shipped sprite.
const std::string GOOD_IMAGE = CORPUS + "/small.png";

// Every fork this process makes, counted as it happens.
std::atomic<int> forks_made{0};
const bool counting_forks = pthread_atfork([] { ++forks_made; }, nullptr, nullptr) == 0;

class DecoderProcess : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(counting_forks); }
    void TearDown() override { stop_image_decoder(); }
};

}  // namespace

// Every format, palette and bit width in the corpus comes back as decoded,
// or with the decoder's own reason, and all of it without forking the
// program once the decoder process runs. It outlives every decoding, and
// leaves no decoding child behind.
TEST_F(DecoderProcess, HandsBackWhatTheDecoderMadeWithoutForkingTheProgram)
{
    const std::vector<std::string> files = corpus_files(CORPUS);
    ASSERT_GE(files.size(), 30u);
    std::vector<DecodedImage> expected;
    for (const std::string& path : files) {
        expected.push_back(describe(decode_image_here(path.c_str())));
    }

    start_image_decoder(nullptr);
    const pid_t decoder = image_decoder_pid();
    ASSERT_GT(decoder, 0);
    // The first decoding finds its child made; the others fork theirs.
    EXPECT_TRUE(poll_until([&] { return children_of(decoder).size() == 1; }, milliseconds(10000)))
        << "no decoding child made ready";
    const int forks_before = forks_made;
    for (std::size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        SDL_SetError("stale");
        EXPECT_EQ(describe(decode_image(files[i].c_str())), expected[i]);
    }
    EXPECT_EQ(forks_made, forks_before);
    EXPECT_EQ(image_decoder_pid(), decoder);
    EXPECT_EQ(children_of(getpid()), std::vector<pid_t>{decoder});
    // The spent child is reaped right after its result has gone out.
    EXPECT_TRUE(poll_until([&] { return children_of(decoder).empty(); }, milliseconds(10000)))
        << "a decoding child left behind";

    start_image_decoder(nullptr);  // a second start changes nothing
    EXPECT_EQ(image_decoder_pid(), decoder);

    stop_image_decoder();
    EXPECT_EQ(image_decoder_pid(), -1);
    EXPECT_TRUE(children_of(getpid()).empty());
}

// The shipped sprite, byte for byte, is decoded in the program: the
// decoder, one that crashes, is not asked, and nothing is forked. A file
// that differs from it in any way, or is no regular file, goes to the
// decoder.
TEST_F(DecoderProcess, DecodesOnlyTheShippedSpriteByteForByteInTheProgram)
{
    using Bytes = std::vector<std::uint8_t>;
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        bool in_program;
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
    const DecodedImage expected = describe(decode_image_here(SHIPPED_SPRITE.c_str()));
    ASSERT_TRUE(expected.decoded);
    const TempDir dir;
    const std::string path = dir.file("particle.bmp");
    start_decoder_process(crashing_decoder, milliseconds(2000));
    ASSERT_GT(image_decoder_pid(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = shipped;
        c.change(bytes);
        write_bytes(path, bytes);
        SDL_SetError("stale");
        const int forks_before = forks_made;
        const SurfaceHandle image = decode_image(path.c_str());
        if (c.in_program) {
            EXPECT_EQ(describe(image), expected);
        } else {
            EXPECT_EQ(image, nullptr);
            EXPECT_STREQ(SDL_GetError(), DECODER_CRASHED);
        }
        EXPECT_EQ(forks_made, forks_before);
    }
    // A FIFO is not waited on for bytes that might match.
    const std::string fifo = dir.file("fifo.bmp");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(decode_image(fifo.c_str()), nullptr);
    EXPECT_STREQ(SDL_GetError(), DECODER_CRASHED);
}

// The decoder process is started unless the first image is the shipped
// sprite: a start-up with it makes no second process.
TEST_F(DecoderProcess, IsNotStartedForTheShippedSprite)
{
    struct Case {
        const char* name;
        const char* first_file;
        bool started;
    };
    const std::string missing = CORPUS + "/no-such-image.bmp";
    const Case cases[] = {
        {"the shipped sprite", SHIPPED_SPRITE.c_str(), false},
        {"another image", GOOD_IMAGE.c_str(), true},
        {"a missing file", missing.c_str(), true},
        {"no file named", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int forks_before = forks_made;
        start_image_decoder(c.first_file);
        EXPECT_EQ(image_decoder_pid() > 0, c.started);
        EXPECT_EQ(forks_made, forks_before + (c.started ? 1 : 0));
        EXPECT_EQ(children_of(getpid()).size(), c.started ? 1u : 0u);
        stop_image_decoder();
    }
}

// The reasons the decoding child gives, or that it earns by going astray,
// reach the program unchanged, and the decoder process serves on.
TEST_F(DecoderProcess, PassesOnWhatBecameOfADecoderThatWentAstray)
{
    struct Case {
        const char* name;
        ImageDecoder decoder;
        std::string reason;
    };
    const Case cases[] = {
        {"crashes", crashing_decoder, DECODER_CRASHED},
        {"never returns", looping_decoder, "The image decoder ran for more than 300 ms and was stopped"},
        {"fails", failing_decoder, "Not an image: 42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_decoder_process(c.decoder, milliseconds(300));
        const pid_t decoder = image_decoder_pid();
        ASSERT_GT(decoder, 0);
        for (int time = 0; time < 2; ++time) {
            SDL_SetError("stale");
            EXPECT_EQ(decode_image("any.bmp"), nullptr);
            EXPECT_EQ(SDL_GetError(), c.reason);
        }
        EXPECT_EQ(image_decoder_pid(), decoder);
        // The spent child is reaped right after its result has gone out.
        EXPECT_TRUE(poll_until([&] { return children_of(decoder).empty(); }, milliseconds(10000)))
            << "a decoding child left behind";
        stop_image_decoder();
    }
}

// A decoder process that has died costs nothing: the program decodes in a
// child of its own from then on.
TEST_F(DecoderProcess, WhenItHasDiedTheProgramForksForItself)
{
    start_image_decoder(nullptr);
    const pid_t decoder = image_decoder_pid();
    ASSERT_GT(decoder, 0);
    ASSERT_EQ(kill(decoder, SIGKILL), 0);

    const int forks_before = forks_made;
    const DecodedImage expected = describe(decode_image_here(GOOD_IMAGE.c_str()));
    ASSERT_TRUE(expected.decoded);
    EXPECT_EQ(describe(decode_image(GOOD_IMAGE.c_str())), expected);
    EXPECT_EQ(forks_made, forks_before + 1);
    EXPECT_EQ(image_decoder_pid(), -1);
    EXPECT_TRUE(children_of(getpid()).empty()) << "the dead decoder process was not reaped";
}

// A decoder process that falls silent is given its children's time limit
// and the grace, then stopped, and the program goes on.
TEST_F(DecoderProcess, WhenItFallsSilentItIsStoppedAfterTheGrace)
{
    start_decoder_process(decode_image_here, milliseconds(300));
    const pid_t decoder = image_decoder_pid();
    ASSERT_GT(decoder, 0);
    ASSERT_EQ(kill(decoder, SIGSTOP), 0);

    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(decode_image(GOOD_IMAGE.c_str()), nullptr);
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_STREQ(SDL_GetError(), "The image decoder ran for more than 300 ms and was stopped");
    EXPECT_GE(waited, milliseconds(300) + DECODER_PROCESS_GRACE);
    EXPECT_EQ(image_decoder_pid(), -1);
    EXPECT_TRUE(children_of(getpid()).empty());

    EXPECT_NE(decode_image(GOOD_IMAGE.c_str()), nullptr) << SDL_GetError();
}

// A decoder may print a warning without end: only the first lines reach
// the program's standard error, from the decoder process too.
TEST_F(DecoderProcess, PassesOnTheFirstLinesOfTheDecodersMessages)
{
    testing::internal::CaptureStderr();
    start_decoder_process(flooding_decoder, DECODE_TIME_LIMIT);
    EXPECT_EQ(decode_image("any.bmp"), nullptr);
    EXPECT_STREQ(SDL_GetError(), "gave up");
    stop_image_decoder();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), passed_on_flood());
}

// A program killed outright takes its decoder process with it, and that
// takes the decoding child, even one looping for ever: nothing is left
// running.
TEST_F(DecoderProcess, EndsWithAProgramKilledInTheMiddleOfADecoding)
{
    int pid_pipe[2];
    ASSERT_EQ(pipe(pid_pipe), 0);
    std::fflush(nullptr);
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        close(pid_pipe[0]);
        start_decoder_process(looping_decoder, milliseconds(600000));
        const pid_t decoder = image_decoder_pid();
        if (write(pid_pipe[1], &decoder, sizeof decoder) != sizeof decoder) {
            _exit(1);
        }
        decode_image("any.bmp");
        _exit(2);
    }
    close(pid_pipe[1]);
    pid_t decoder = -1;
    const bool read_pid = read(pid_pipe[0], &decoder, sizeof decoder) == sizeof decoder;
    close(pid_pipe[0]);
    if (!read_pid || decoder <= 0) {
        kill(program, SIGKILL);
        waitpid(program, nullptr, 0);
        FAIL() << "the program made no decoder process";
    }

    std::vector<pid_t> decoding;
    EXPECT_TRUE(poll_until([&] { return !(decoding = children_of(decoder)).empty(); }, milliseconds(10000)))
        << "the decoder process never started its decoding child";
    ASSERT_EQ(kill(program, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

    EXPECT_TRUE(poll_until([&] { return has_ended(decoder); }, milliseconds(10000)))
        << "the decoder process outlived the program";
    for (const pid_t child : decoding) {
        EXPECT_TRUE(poll_until([&] { return has_ended(child); }, milliseconds(10000)))
            << "the decoding child " << child << " outlived the decoder process";
    }
}
