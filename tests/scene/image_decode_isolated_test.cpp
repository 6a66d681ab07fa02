// Decoding in a child process: what comes back is what the decoder made,
// and a decoder that crashes, ends or loops costs the caller nothing but a
// reason. The decoders that go astray here do so for real, in real child
// processes.
#include "scene/image_decode_isolated.h"
#include "tests/scene/astray_decoders.h"
#include "tests/scene/decoded_image.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using std::chrono::milliseconds;

const std::string CORPUS = LORENZ_FLIGHT_SPRITE_CORPUS;

// True when this process has no child left, running or unreaped.
bool no_child_left()
{
    int status = 0;
    return waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

}  // namespace

// Every format, palette and bit width in the corpus comes back as decoded:
// same size, format, pixel values and colours, or the decoder's own reason.
TEST(DecodeInChild, HandsBackWhatTheDecoderMade)
{
    const std::vector<std::string> files = corpus_files(CORPUS);
    ASSERT_GE(files.size(), 30u);
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        const DecodedImage expected = describe(decode_image_here(path.c_str()));
        SDL_SetError("stale");
        const DecodedImage decoded = describe(decode_in_child(path.c_str(), decode_image_here, DECODE_TIME_LIMIT));
        EXPECT_EQ(decoded, expected);
    }
    EXPECT_TRUE(no_child_left());
}

TEST(DecodeInChild, ADecoderThatGoesAstrayGivesAReasonAndLeavesNoChild)
{
    struct Case {
        const char* name;
        ImageDecoder decoder;
        std::string reason;
    };
    const milliseconds limit(300);
    const Case cases[] = {
        {"crashes", crashing_decoder, DECODER_CRASHED},
        {"aborts", aborting_decoder, DECODER_CRASHED},
        // A library that ends the process it runs in.
        {"ends the process", exiting_decoder, DECODER_CRASHED},
        {"never returns", looping_decoder, "The image decoder ran for more than 300 ms and was stopped"},
        {"fails", failing_decoder, "Not an image: 42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SDL_SetError("stale");
        const SurfaceHandle image = decode_in_child("any.bmp", c.decoder, limit);
        EXPECT_EQ(image, nullptr);
        EXPECT_EQ(SDL_GetError(), c.reason);
        EXPECT_TRUE(no_child_left());
    }
}

TEST(DecodeInChild, TimeOutTextSaysTheLimit)
{
    EXPECT_EQ(decoder_timed_out(DECODE_TIME_LIMIT), "The image decoder ran for more than 4 seconds and was stopped");
    EXPECT_EQ(decoder_timed_out(milliseconds(1000)), "The image decoder ran for more than 1 second and was stopped");
    EXPECT_EQ(decoder_timed_out(milliseconds(1500)), "The image decoder ran for more than 1500 ms and was stopped");
}

// A looping decoder may print a warning without end: only the first lines
// reach standard error, and the flood does not keep the result from coming.
TEST(DecodeInChild, PassesOnTheFirstLinesOfTheDecodersMessages)
{
    testing::internal::CaptureStderr();
    const SurfaceHandle image = decode_in_child("any.bmp", flooding_decoder, DECODE_TIME_LIMIT);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(image, nullptr);
    EXPECT_STREQ(SDL_GetError(), "gave up");
    EXPECT_EQ(messages, passed_on_flood());
}

// Lines buffered on standard output before the decoding come out once, even
// when the decoder's process ends through exit(), which flushes the buffers
// it inherited. Run in a child of the test, with standard output on a pipe
// (fully buffered, as when the program's output goes to a journal).
TEST(DecodeInChild, BufferedStandardOutputComesOutOnce)
{
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::fflush(nullptr);
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
        std::printf("before\n");
        const SurfaceHandle image =
            decode_in_child("any.bmp", [](const char*) -> SurfaceHandle { std::exit(0); }, DECODE_TIME_LIMIT);
        std::printf("after: %s\n", image == nullptr ? SDL_GetError() : "an image");
        std::fflush(stdout);
        std::_Exit(0);
    }
    close(fds[1]);
    std::string output;
    char chunk[256];
    ssize_t got;
    while ((got = read(fds[0], chunk, sizeof chunk)) > 0) {
        output.append(chunk, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(output, std::string("before\nafter: ") + DECODER_CRASHED + "\n");
}
