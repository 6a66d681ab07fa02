// Start-up, the statistics caption, the ways out of the program and the
// ways it refuses to start.
#include "tests/e2e/harness/program_fixture.h"
#include "tests/support/process_table.h"
#include "tests/support/sanitizer_options.h"

#include <iterator>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace e2e {
namespace {

class Lifecycle : public ProgramTest {};

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Equal within the four significant digits the caption keeps.
bool at_most(double a, double b)
{
    return a <= b * (1.0 + 1e-3);
}

TEST_F(Lifecycle, CaptionBecomesRefreshingFrameStatistics)
{
    launch();
    const std::optional<std::string> first = wait_for_statistics_caption();
    ASSERT_TRUE(first) << "last caption: " << caption().value_or("(no window)");

    const std::vector<std::string> captions = watch_caption(4);
    ASSERT_EQ(captions.size(), 5u) << "the caption stopped changing after " << captions.size() << " texts";

    const StatisticsCaption head = *parse_statistics_caption(*first);
    for (size_t i = 0; i < captions.size(); ++i) {
        SCOPED_TRACE("caption: " + captions[i]);
        const std::optional<StatisticsCaption> parsed = parse_statistics_caption(captions[i]);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->notice, head.notice) << "the notice is one fixed sentence";
        EXPECT_GT(parsed->average, 0.0);
        EXPECT_GT(parsed->minimal, 0.0);
        EXPECT_TRUE(at_most(parsed->minimal, parsed->maximal)) << "maximal comes from the shortest frame";
        // The very first refresh averages over start-up; every later window of
        // frames is timed from one refresh to the next, so its average frame
        // rate lies between the slowest and the fastest frame.
        if (i > 0) {
            EXPECT_TRUE(at_most(parsed->minimal, parsed->average));
            EXPECT_TRUE(at_most(parsed->average, parsed->maximal));
        }
    }
    EXPECT_EQ(output(), "") << "a plain run prints nothing";
}

TEST_F(Lifecycle, EscapeEndsWithStatusZero)
{
    launch();
    ASSERT_TRUE(window());
    expect_escape_ends_with_status_zero();
}

// A tap of Escape shorter than a frame: its key-down and key-up reach the
// program in the same pass over the events, after which SDL's key array
// says the key is up. Frames last 400 ms or more here: a preloaded library
// slows every buffer swap. A program started through a command prefix (an
// emulator, or Wine) cannot take that library, built for this machine's
// programs; it is stopped instead while the key goes down and up, so that
// both reach it at once when it goes on.
TEST_F(Lifecycle, EscapeTappedWithinOneFrameEndsWithStatusZero)
{
    const bool emulated = !command_prefix().empty();
    Launch slow;
    if (!emulated) {
        const char* preloaded = std::getenv("LD_PRELOAD");
        std::string preload = SLOW_BUFFER_SWAP_LIBRARY;
        if (preloaded != nullptr && *preloaded != '\0') {
            preload = std::string(preloaded) + ":" + preload;
        }
        slow.environment = {{"LD_PRELOAD", preload}};
    }
    launch(slow);
    ASSERT_TRUE(wait_for_statistics_caption());
    const std::vector<std::string> captions = watch_caption(2);
    ASSERT_EQ(captions.size(), 3u) << "the caption stopped changing";
    if (emulated) {
        ASSERT_TRUE(tap_key_while_paused(XK_Escape));
    } else {
        const std::optional<StatisticsCaption> rates = parse_statistics_caption(captions.back());
        ASSERT_TRUE(rates) << captions.back();
        ASSERT_LT(rates->maximal, 5.0) << "frames of less than 200 ms: a tap could span two of them";
        ASSERT_TRUE(tap_key(XK_Escape));
    }
    const std::optional<ExitStatus> status = program().wait_exit(EXIT_TIMEOUT);
    ASSERT_TRUE(status) << "still running after a tap of Escape";
    EXPECT_TRUE(status->exited_with(0)) << status->text();
    EXPECT_EQ(output(), "");
}

TEST_F(Lifecycle, WindowCloseEndsWithStatusZero)
{
    launch();
    ASSERT_TRUE(wait_for_statistics_caption());
    const std::optional<XWindow> current = window();
    ASSERT_TRUE(current);
    x().send_close(*current);
    const std::optional<ExitStatus> status = program().wait_exit(EXIT_TIMEOUT);
    ASSERT_TRUE(status) << "still running after the window was closed";
    EXPECT_TRUE(status->exited_with(0)) << status->text();
    EXPECT_EQ(output(), "");
}

TEST_F(Lifecycle, ResizesKeepItRunningAtTheNewSize)
{
    launch();
    ASSERT_TRUE(wait_for_statistics_caption());
    const WindowSize sizes[] = {{500, 500}, {640, 480}, {20, 10}, {800, 500}};
    for (const WindowSize& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        const std::optional<XWindow> current = window();
        ASSERT_TRUE(current);
        x().resize(*current, size.width, size.height);
        // Refreshes after the request mean frames were drawn after the program
        // took the resize event, new video mode and all.
        const std::vector<std::string> captions = watch_caption(2);
        ASSERT_TRUE(program().running()) << program().exit_status()->text();
        ASSERT_EQ(captions.size(), 3u) << "the caption stopped refreshing";
        EXPECT_TRUE(parse_statistics_caption(captions.back())) << captions.back();
        const std::optional<XWindow> after = window();
        ASSERT_TRUE(after) << "the window is gone";
        const std::optional<WindowSize> actual = x().size(*after);
        ASSERT_TRUE(actual);
        EXPECT_EQ(actual->width, size.width);
        EXPECT_EQ(actual->height, size.height);
    }
    EXPECT_EQ(output(), "") << "every resize reloads the sprite image, silently";
    expect_escape_ends_with_status_zero();
}

// The shipped sprite is known byte for byte and decoded in the program:
// no second process is made for it, at start-up or after a resize.
TEST_F(Lifecycle, TheShippedSpriteNeedsNoSecondProcess)
{
    launch();
    ASSERT_TRUE(wait_for_statistics_caption());
    EXPECT_EQ(processes_made(), std::vector<pid_t>{});
    const std::optional<XWindow> current = window();
    ASSERT_TRUE(current);
    x().resize(*current, 640, 480);
    ASSERT_EQ(watch_caption(2).size(), 3u);
    EXPECT_EQ(processes_made(), std::vector<pid_t>{});
    EXPECT_EQ(output(), "");
    expect_escape_ends_with_status_zero();
}

// Any other sprite is decoded by the sprite decoder, a process of its own
// for each load, which has ended and been reaped by the first frame, and
// again after a resize: no process is left beside the program.
TEST_F(Lifecycle, AnOwnSpriteIsDecodedAndLeavesNoProcess)
{
    remove_sprite_image();
    std::filesystem::copy_file(std::string(LORENZ_FLIGHT_SPRITE_CORPUS) + "/small.png", work_dir_ + "/particle.bmp");
    launch();
    ASSERT_TRUE(wait_for_statistics_caption());
    EXPECT_EQ(processes_made(), std::vector<pid_t>{});
    const std::optional<XWindow> current = window();
    ASSERT_TRUE(current);
    x().resize(*current, 640, 480);
    ASSERT_EQ(watch_caption(2).size(), 3u);
    EXPECT_EQ(processes_made(), std::vector<pid_t>{});
    EXPECT_EQ(output(), "") << "the sprite loads at start-up and after the resize";
    expect_escape_ends_with_status_zero();
}

TEST_F(Lifecycle, ArgumentsChangeNothing)
{
    // Options GLUT or an X toolkit would act on, and some that nobody knows.
    launch({{"-display", ":999", "--help", "-geometry", "10x10", "foo"}, {}, true, {}, {}});
    ASSERT_TRUE(wait_for_statistics_caption());
    const std::optional<XWindow> current = window();
    ASSERT_TRUE(current);
    const std::optional<WindowSize> size = x().size(*current);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 800);
    EXPECT_EQ(size->height, 500);
    EXPECT_EQ(watch_caption(2).size(), 3u);
    expect_escape_ends_with_status_zero();
    EXPECT_EQ(output(), "") << "no usage text, no complaint";
}

TEST_F(Lifecycle, MissingSpriteImageIsReportedAndTheProgramRunsOn)
{
    remove_sprite_image();
    launch();
    ASSERT_TRUE(wait_for_statistics_caption());
    const std::vector<std::string> lines = lines_of(output());
    ASSERT_EQ(lines.size(), 2u) << output();
    const std::string prefix = "SDL_Image load error: ";
    EXPECT_EQ(lines[0].substr(0, prefix.size()), prefix);
    EXPECT_GT(lines[0].size(), prefix.size()) << "SDL's reason follows the prefix";
    EXPECT_EQ(lines[1], "can not load image.");
    EXPECT_EQ(watch_caption(2).size(), 3u) << "frames go on without the sprite";
    const std::optional<Image> image = capture("missing_image_view");
    ASSERT_TRUE(image);
    // The particles are still drawn, untextured: hard-edged squares.
    EXPECT_GE(count_lit(*image), static_cast<int>(image->pixels.size() / 100));
    EXPECT_LT(partly_lit_share(*image), 0.01);
    expect_escape_ends_with_status_zero();
}

TEST_F(Lifecycle, SpriteImageGoneBeforeAResizeIsReportedAndTheProgramRunsOn)
{
    launch();
    ASSERT_TRUE(wait_for_statistics_caption());
    ASSERT_EQ(output(), "") << "the image loads at start-up";

    // Every resize sets up the graphics afresh and reads the image again.
    remove_sprite_image();
    const std::optional<XWindow> current = window();
    ASSERT_TRUE(current);
    x().resize(*current, 640, 480);
    const std::vector<std::string> captions = watch_caption(2);
    ASSERT_TRUE(program().running()) << program().exit_status()->text();
    ASSERT_EQ(captions.size(), 3u) << "frames go on without the sprite";

    const std::vector<std::string> lines = lines_of(output());
    ASSERT_EQ(lines.size(), 2u) << output();
    const std::string prefix = "SDL_Image load error: ";
    EXPECT_EQ(lines[0].substr(0, prefix.size()), prefix);
    EXPECT_EQ(lines[1], "can not load image.");
    const std::optional<Image> image = capture("image_gone_after_resize");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 640);
    EXPECT_LT(partly_lit_share(*image), 0.01) << "untextured sprites have hard edges";
    expect_escape_ends_with_status_zero();
}

// Started with the shipped sprite, the program starts no decoder; when the
// image is swapped for a damaged one before a resize, the reload is decoded
// by the sprite decoder, and the decoder going astray there costs the
// program a reason and nothing more.
TEST_F(Lifecycle, ADamagedSpriteSwappedInBeforeAResizeIsStopped)
{
    struct Case {
        const char* file;
        const char* reason;
    };
    const Case cases[] = {
        {"gif-null-dereference.gif", "The image decoder crashed on this file"},
        {"gif-endless-loop.gif", "The image decoder ran for more than 4 seconds and was stopped"},
    };
    launch();
    ASSERT_TRUE(wait_for_statistics_caption());
    ASSERT_EQ(processes_made(), std::vector<pid_t>{});
    std::string expected_output;
    const WindowSize sizes[] = {{640, 480}, {700, 400}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].file);
        remove_sprite_image();
        std::filesystem::copy_file(std::string(LORENZ_FLIGHT_KNOWN_FAILURES) + "/" + cases[i].file,
                                   work_dir_ + "/particle.bmp");
        const std::optional<XWindow> current = window();
        ASSERT_TRUE(current);
        x().resize(*current, sizes[i].width, sizes[i].height);
        ASSERT_EQ(watch_caption(2).size(), 3u) << "frames go on after the reload";
        ASSERT_TRUE(program().running()) << program().exit_status()->text();
        expected_output += std::string("SDL_Image load error: ") + cases[i].reason + "\ncan not load image.\n";
        EXPECT_EQ(output(), expected_output);
        EXPECT_EQ(processes_made(), std::vector<pid_t>{}) << "the decoder was left behind";
    }
    expect_escape_ends_with_status_zero();
}

// Surroundings in which the program must refuse to run, with its one line
// of explanation and status 2.
struct RefusalCase {
    const char* name;
    Launch launch;
    const char* message;
};

class Refusal : public ProgramTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, PrintsOneLineAndEndsWithStatusTwo)
{
    Launch options = GetParam().launch;
    options.environment.emplace_back("ASAN_OPTIONS", NO_LEAK_CHECK_ON_FATAL_EXIT);
    launch(options);
    const std::optional<ExitStatus> status = program().wait_exit(START_TIMEOUT);
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(status->exited_with(2)) << status->text();
    EXPECT_EQ(output(), std::string(GetParam().message) + "\n");
    // GLUT, brought up without a display, would end the process with its own
    // complaint and status 1.
    EXPECT_EQ(program().error_output().find("freeglut"), std::string::npos) << program().error_output();
}

INSTANTIATE_TEST_SUITE_P(
    Surroundings, Refusal,
    ::testing::Values(
        RefusalCase{"DummyVideoDriver", {{}, {{"SDL_VIDEODRIVER", "dummy"}}, true, {}, {}}, VIDEO_MODE_FAILURE_LINE},
        RefusalCase{"NoDisplay", {{}, {}, false, {}, {}}, VIDEO_MODE_FAILURE_LINE},
        // Mesa finds no driver to load: creating the GL context raises an X
        // error, which Xlib would answer by ending the process with status 1.
        RefusalCase{"NoGlDriver",
                    {{}, {{"LIBGL_DRIVERS_PATH", LORENZ_FLIGHT_EMPTY_DIR}}, true, {}, {}},
                    VIDEO_MODE_FAILURE_LINE},
        // Mesa then offers no extension at all.
        RefusalCase{"NoGlExtensions",
                    {{}, {{"MESA_EXTENSION_MAX_YEAR", "1990"}}, true, {}, {}},
                    "No GL_ARB_point_parameters extension ! Exiting."}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
