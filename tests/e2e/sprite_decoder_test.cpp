// The program and the sprite decoder beside it, when that decoder is
// missing, cannot be run, or goes astray: the program, copied into a folder
// of its own with a stand-in decoder (a shell script), or run through an
// emulator that cannot start its real one, reports a sprite of someone's
// own as not loaded, flies on, and leaves no process behind.
#include "tests/e2e/harness/program_fixture.h"
#include "tests/support/poll_until.h"
#include "tests/support/process_table.h"
#include "tests/support/sanitizer_options.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr const char* TIMED_OUT = "The image decoder ran for more than 4 seconds and was stopped";
constexpr const char* NOT_RUN = "Couldn't start the image decoder: the system could not run it (status 127)";

// A sprite of someone's own, which the sprite decoder decodes.
class OwnSprite : public ProgramTest {
protected:
    // Puts it in place of the shipped one (before launch).
    void use_own_sprite()
    {
        remove_sprite_image();
        fs::copy_file(fs::path(LORENZ_FLIGHT_SPRITE_CORPUS) / "small.png", fs::path(work_dir_) / "particle.bmp");
    }

    void resize_and_watch(int width, int height)
    {
        const std::optional<XWindow> current = window();
        ASSERT_TRUE(current);
        x().resize(*current, width, height);
        ASSERT_EQ(watch_caption(2).size(), 3u) << "frames go on after the reload";
    }

    // The launched program reports the sprite as not loaded, for the reason
    // given, at start-up and again at the reload after a resize; it flies
    // on, leaves no process behind, and ends on Escape.
    void expect_reported_and_flown_on(const std::string& reason)
    {
        const std::string reported = "SDL_Image load error: " + reason + "\ncan not load image.\n";
        ASSERT_TRUE(wait_for_statistics_caption()) << "no frames drawn; " << output();
        ASSERT_EQ(watch_caption(2).size(), 3u) << "the caption stopped changing";
        EXPECT_EQ(processes_made(), std::vector<pid_t>{});
        EXPECT_EQ(output(), reported);

        resize_and_watch(640, 480);
        EXPECT_EQ(processes_made(), std::vector<pid_t>{});
        EXPECT_EQ(output(), reported + reported);
        expect_escape_ends_with_status_zero();
    }
};

class StandInDecoder : public OwnSprite {
protected:
    // Copies the program into bin/ of the working folder, with the script
    // (none when null) beside it as its decoder, and returns how to start
    // that copy.
    Launch beside_stand_in(const char* script, bool executable = true)
    {
        const fs::path bin = fs::path(work_dir_) / "bin";
        fs::create_directory(bin);
        fs::copy_file(program_under_test(), bin / "lorenz_flight");
        decoder_ = (bin / "sprite_decoder").string();
        if (script != nullptr) {
            std::ofstream(decoder_) << "#!/bin/sh\n" << script << "\n";
            fs::permissions(decoder_, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
        }
        Launch launch;
        launch.program = (bin / "lorenz_flight").string();
        return launch;
    }

    std::string decoder_;
};

struct BrokenDecoderCase {
    const char* name;
    const char* script;  // null: no decoder at all
    bool executable;
    const char* reason;  // "{decoder}" stands for the decoder's path
};

class BrokenDecoder : public StandInDecoder, public ::testing::WithParamInterface<BrokenDecoderCase> {};

// At start-up and again at the reload after a resize.
TEST_P(BrokenDecoder, IsReportedAndTheProgramFliesOnWithoutAProcessLeft)
{
    const BrokenDecoderCase& param = GetParam();
    use_own_sprite();
    launch(beside_stand_in(param.script, param.executable));
    std::string reason = param.reason;
    const std::size_t at = reason.find("{decoder}");
    if (at != std::string::npos) {
        reason.replace(at, std::string("{decoder}").size(), decoder_);
    }
    expect_reported_and_flown_on(reason);
}

INSTANTIATE_TEST_SUITE_P(
    Decoders, BrokenDecoder,
    ::testing::Values(
        BrokenDecoderCase{"Missing", nullptr, true,
                          "Couldn't start the image decoder {decoder}: No such file or directory"},
        BrokenDecoderCase{"NotExecutable", "exit 0", false, "Couldn't start the image decoder {decoder}: Permission denied"},
        BrokenDecoderCase{"KilledByASignal", "kill -SEGV $$", true, "The image decoder crashed on this file"},
        BrokenDecoderCase{"Hangs", "exec sleep 60", true, TIMED_OUT},
        // How a decoder that could not be started shows where posix_spawn
        // cannot tell (under qemu-user): its child ends with status 127.
        BrokenDecoderCase{"EndsAsOneNeverStarted", "exit 127", true, NOT_RUN}),
    [](const ::testing::TestParamInfo<BrokenDecoderCase>& info) { return std::string(info.param.name); });

// A start-up that gives up once its decoder runs (no display: no video mode
// can be set) takes the decoder with it: nothing the program started is
// left when it has ended.
TEST_F(StandInDecoder, AStartUpThatGivesUpLeavesNoDecoderBehind)
{
    use_own_sprite();
    Launch gives_up = beside_stand_in("exec sleep 60");
    gives_up.with_display = false;
    gives_up.environment.emplace_back("ASAN_OPTIONS", NO_LEAK_CHECK_ON_FATAL_EXIT);
    launch(gives_up);
    const std::optional<ExitStatus> status = program().wait_exit(EXIT_TIMEOUT);
    ASSERT_TRUE(status) << "still running without a display";
    EXPECT_TRUE(status->exited_with(2)) << status->text();
    EXPECT_FALSE(program().group_alive()) << "the decoder outlived the program";
}

// The program run through an emulator of its processor that starts no
// other program of that processor (qemu-user with no binfmt, as
// scripts/test-arm64 flies the arm64 build): the decoder beside it cannot
// be started. posix_spawn cannot tell, as qemu-user makes its child a copy
// of the program; that child's exec fails (Exec format error) and it ends
// with status 127. A sprite of someone's own is reported for that reason.
TEST_F(OwnSprite, ThroughAnEmulatorItsDecoderCannotBeStartedAndTheSpriteIsReported)
{
    if (command_prefix().empty()) {
        GTEST_SKIP() << "the program runs as it is (no E2E_COMMAND_PREFIX): its decoder starts "
                        "(Lifecycle.AnOwnSpriteIsDecodedAndLeavesNoProcess)";
    }
    use_own_sprite();
    launch();
    expect_reported_and_flown_on(NOT_RUN);
}

// The Windows program under Wine. Its decoder runs in a job with memory,
// process and processor time limits and with a token of low integrity,
// which Wine accepts and does not enforce: the real decoder finds itself
// unconfined and refuses to decode, so a sprite of someone's own is
// reported in its words, and the program flies on.
class WindowsOwnSprite : public OwnSprite {
protected:
    void SetUp() override
    {
        if (!windows_program()) {
            GTEST_SKIP() << "for the Windows program under Wine (E2E_PROGRAM names a .exe)";
        }
        OwnSprite::SetUp();
    }

    // Copies the program into bin/ of the working folder, with the Windows
    // build's stand-in decoder (E2E_STAND_IN_DECODER) beside it doing what
    // `does` says (none when null), and returns how to start that copy.
    Launch beside_stand_in(const char* does)
    {
        const char* stand_in = std::getenv("E2E_STAND_IN_DECODER");
        EXPECT_NE(stand_in, nullptr) << "E2E_STAND_IN_DECODER names no stand-in decoder";
        const fs::path bin = fs::path(work_dir_) / "bin";
        fs::create_directory(bin);
        Launch launch;
        launch.program = (bin / "lorenz_flight.exe").string();
        fs::copy_file(program_under_test(), launch.program);
        decoder_ = bin / "sprite_decoder.exe";
        if (does != nullptr && stand_in != nullptr) {
            fs::copy_file(stand_in, decoder_);
            launch.environment = {{"STAND_IN_DECODER_DOES", does}};
        }
        return launch;
    }

    fs::path decoder_;
};

TEST_F(WindowsOwnSprite, UnderWineItsDecoderRefusesForWantOfItsSandbox)
{
    use_own_sprite();
    launch();
    expect_reported_and_flown_on(
        "The image decoder cannot sandbox itself here (no memory limit, no process limit, no processor time limit, "
        "integrity level 0x3000, not low), so it decodes nothing");
}

struct BrokenWindowsDecoderCase {
    const char* name;
    const char* does;  // what the stand-in does (STAND_IN_DECODER_DOES); null: no decoder at all
    const char* reason;  // "{decoder}" stands for the decoder's path, as Windows names it
};

class BrokenWindowsDecoder : public WindowsOwnSprite,
                             public ::testing::WithParamInterface<BrokenWindowsDecoderCase> {};

// The Windows build's stand-in decoder (E2E_STAND_IN_DECODER) goes astray
// for real; at start-up and again at the reload after a resize.
TEST_P(BrokenWindowsDecoder, IsReportedAndTheProgramFliesOnWithoutAProcessLeft)
{
    const BrokenWindowsDecoderCase& param = GetParam();
    use_own_sprite();
    launch(beside_stand_in(param.does));
    std::string reason = param.reason;
    const std::size_t at = reason.find("{decoder}");
    if (at != std::string::npos) {
        reason.replace(at, std::string("{decoder}").size(), windows_path(decoder_.string()));
    }
    expect_reported_and_flown_on(reason);
}

INSTANTIATE_TEST_SUITE_P(
    WindowsDecoders, BrokenWindowsDecoder,
    ::testing::Values(BrokenWindowsDecoderCase{"Missing", nullptr,
                                               "Couldn't start the image decoder {decoder}: File not found."},
                      BrokenWindowsDecoderCase{"Crashes", "crash", "The image decoder crashed on this file"},
                      BrokenWindowsDecoderCase{"Hangs", "hang", TIMED_OUT}),
    [](const ::testing::TestParamInfo<BrokenWindowsDecoderCase>& info) { return std::string(info.param.name); });

// The decoder's job ends it when the program lets go of the job, however
// the program ends: killed while its decoder hangs, the program takes the
// decoder with it. (Of the job's limits, Wine enforces this one.)
TEST_F(WindowsOwnSprite, AHangingDecoderEndsWithTheProgramKilledMeanwhile)
{
    use_own_sprite();
    launch(beside_stand_in("hang"));
    ASSERT_TRUE(poll_until([&] { return !processes_made().empty(); }, Millis(10000))) << "no decoder started";
    // The decoder's process shows as soon as it is made, suspended, before
    // the program puts it in its job and lets it run: a moment later.
    std::this_thread::sleep_for(Millis(1000));
    ASSERT_FALSE(processes_made().empty());
    program().kill_now();
    EXPECT_TRUE(poll_until([&] { return processes_made().empty(); }, Millis(3000)))
        << "the decoder outlived the program";
}

// A reload's decoder starts once the program holds its window, its X
// connection and its GL driver, and gets none of them: only the image as
// its standard input, a pipe as its standard output, and the program's
// standard error. A stand-in that hangs shows what it got until the time
// limit stops it.
TEST_F(StandInDecoder, AReloadsDecoderGetsTheImageAPipeAndNothingElse)
{
    launch(beside_stand_in("exec sleep 60"));
    ASSERT_TRUE(wait_for_statistics_caption());
    ASSERT_EQ(children_of(program().pid()), std::vector<pid_t>{}) << "no decoder for the shipped sprite";

    use_own_sprite();
    const std::optional<XWindow> current = window();
    ASSERT_TRUE(current);
    x().resize(*current, 640, 480);
    std::vector<pid_t> children;
    ASSERT_TRUE(poll_until([&] { return !(children = children_of(program().pid())).empty(); }, Millis(10000)))
        << "no decoder started for the reload";
    ASSERT_EQ(children.size(), 1u);
    // Until it has started the program (sleep), the child still holds what
    // a process starting a program holds on the way.
    std::map<int, std::string> descriptors;
    EXPECT_TRUE(poll_until([&] { return (descriptors = open_descriptors(children.front())).size() == 3; },
                           Millis(3000)))
        << "more than its standard input, output and error: " << descriptors.size();
    const std::map<int, std::string> program_descriptors = open_descriptors(program().pid());
    ASSERT_EQ(descriptors.size(), 3u);
    EXPECT_EQ(descriptors.at(0), fs::canonical(fs::path(work_dir_) / "particle.bmp").string());
    EXPECT_EQ(descriptors.at(1).rfind("pipe:", 0), 0u) << descriptors.at(1);
    EXPECT_EQ(descriptors.at(2), program_descriptors.at(2));
    EXPECT_GT(program_descriptors.size(), 3u) << "the program holds nothing to keep from its decoder";

    ASSERT_TRUE(poll_until([&] { return output().find("can not load image.") != std::string::npos; }, Millis(20000)));
    EXPECT_EQ(output(), std::string("SDL_Image load error: ") + TIMED_OUT + "\ncan not load image.\n");
    EXPECT_EQ(children_of(program().pid()), std::vector<pid_t>{});
    ASSERT_EQ(watch_caption(2).size(), 3u) << "frames go on after the reload";
    expect_escape_ends_with_status_zero();
}

}  // namespace
}  // namespace e2e
