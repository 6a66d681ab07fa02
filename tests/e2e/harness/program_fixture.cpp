/*
 * Implements the end-to-end fixture. SetUp makes a temporary working folder holding the sprite
 * image, starts an Xvfb server unless E2E_X_DISPLAY names a display, and connects an X client.
 * launch turns a Launch into LaunchOptions, wrapping the program in run_through and the
 * E2E_COMMAND_PREFIX words and scrubbing display variables from the environment. The keyboard and
 * caption helpers go through window(), which caches the window found in window_, and each polling
 * loop stops early once the program has ended. TearDown reports output and a picture on failure,
 * then tears everything down in order and removes the folder.
 */
#include "tests/e2e/harness/program_fixture.h"

#include "tests/support/process_table.h"

#include <stdlib.h>

#include <cstdlib>

#include <filesystem>
#include <iostream>
#include <sstream>

namespace e2e {

namespace fs = std::filesystem;

namespace {

// Must run inside a test, since current_test_info is null otherwise. '/' from parameterised names
// would make a folder in a file path. Example: suite "Inst/Suite", case "Case/0" gives
// "Inst_Suite_Case_0".
std::string case_name()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return name;
}

std::string environment_value(const char* name)
{
    const char* value = std::getenv(name);
    return value == nullptr ? "" : value;
}

// Example: 5000 characters and count 3000 give "..." followed by the last 3000.
std::string tail(const std::string& text, size_t count)
{
    return text.size() <= count ? text : "..." + text.substr(text.size() - count);
}

}  // namespace

// One word a line, so a word may hold spaces; blank lines are skipped. Example:
// "qemu-aarch64\n-L\n/usr/aarch64\n" gives three words.
std::vector<std::string> command_prefix()
{
    std::vector<std::string> words;
    std::istringstream lines(environment_value("E2E_COMMAND_PREFIX"));
    for (std::string word; std::getline(lines, word);) {
        if (!word.empty()) {
            words.push_back(word);
        }
    }
    return words;
}

std::string program_under_test()
{
    const std::string other_build = environment_value("E2E_PROGRAM");
    // An empty E2E_PROGRAM counts as unset.
    return other_build.empty() ? LORENZ_FLIGHT_PROGRAM : other_build;
}

bool windows_program()
{
    return fs::path(program_under_test()).extension() == ".exe";
}

std::string windows_path(const std::string& path)
{
    // weakly_canonical makes the path absolute even when its tail does not exist; Z: is the Wine
    // drive mapped to this machine's root. Example: /tmp/w/bin becomes Z:\tmp\w\bin.
    std::string windows = "Z:" + fs::weakly_canonical(path).string();
    for (char& c : windows) {
        if (c == '/') {
            c = '\\';
        }
    }
    return windows;
}

void ProgramTest::SetUp()
{
    std::string pattern = (fs::temp_directory_path() / "lorenz_flight_e2e_XXXXXX").string();
    // mkdtemp replaces the Xs in place, so `pattern` becomes the folder's path. On failure the
    // ASSERT leaves SetUp with work_dir_ empty, and TearDown removes nothing.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << "cannot make a working folder";
    work_dir_ = pattern;
    const fs::path sprite = fs::path(LORENZ_FLIGHT_ASSETS_DIR) / "particle.bmp";
    ASSERT_TRUE(fs::exists(sprite)) << "the shipped sprite image is missing: " << sprite;
    // A copy per case, so a case may remove it without touching the shipped file.
    fs::copy_file(sprite, fs::path(work_dir_) / "particle.bmp");

    const std::string given_display = environment_value("E2E_X_DISPLAY");
    if (given_display.empty()) {
        xvfb_ = std::make_unique<XvfbServer>();
        display_name_ = xvfb_->display_name();
    } else {
        display_name_ = given_display;
    }
    x_ = std::make_unique<XClient>(display_name_);
}

void ProgramTest::TearDown()
{
    // Only on a failed case with a launched program: a last picture if it still runs and a window
    // was found, and the tails of both outputs.
    if (program_ && HasFailure()) {
        program_->pump();
        if (program_->running() && window_) {
            if (auto image = x_->capture(*window_)) {
                save_shot(*image, case_name() + "_at_failure");
            }
        }
        std::cerr << "--- program stdout ---\n" << tail(program_->output(), 3000) << "\n--- program stderr ---\n"
                  << tail(program_->error_output(), 3000) << "\n---\n";
    }
    if (x_) {
        // A key left down would otherwise stay held on the X server, which cases may share through
        // E2E_X_DISPLAY.
        x_->release_all_keys();
    }
    // The program goes first, killed while its X server still exists; the client closes before the
    // server it is connected to.
    program_.reset();
    x_.reset();
    xvfb_.reset();
    if (!work_dir_.empty()) {
        std::error_code ignored;
        fs::remove_all(work_dir_, ignored);
    }
}

void ProgramTest::remove_sprite_image()
{
    fs::remove(fs::path(work_dir_) / "particle.bmp");
}

std::string ProgramTest::copy_for_anyone(const std::string& file, const std::string& name)
{
    const fs::path copy = fs::path(work_dir_) / name;
    fs::copy_file(file, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    return copy.string();
}

void ProgramTest::launch(const Launch& launch)
{
    std::string program = launch.program.empty() ? program_under_test() : launch.program;
    // Each case gets its own copy of the Windows program and its decoder, so processes_made can
    // tell this case's processes by their folder.
    if (windows_program() && launch.program.empty()) {
        const fs::path bin = fs::path(work_dir_) / "bin";
        fs::create_directories(bin);
        const fs::path built = program;
        program = (bin / built.filename()).string();
        fs::copy_file(built, program);
        fs::copy_file(built.parent_path() / "sprite_decoder.exe", bin / "sprite_decoder.exe");
    }
    // Kept for processes_made, which matches Windows processes by this folder.
    program_folder_ = fs::path(program).parent_path().string();
    std::vector<std::string> run_through = launch.run_through;
    std::vector<std::pair<std::string, std::string>> environment;
    if (launch.as_nobody) {
        fs::permissions(work_dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                       fs::perms::others_read | fs::perms::others_exec);
        // The decoder's path is taken from the program's folder before `program` is replaced by
        // the copy's path.
        const fs::path decoder = fs::path(program).parent_path() / "sprite_decoder";
        program = copy_for_anyone(program, "lorenz_flight");
        copy_for_anyone(decoder.string(), "sprite_decoder");  // found beside the program
        if (const char* lsan = std::getenv("LSAN_OPTIONS")) {
            environment.emplace_back("LSAN_OPTIONS", with_suppressions_copied(lsan, [this](const std::string& file) {
                                         return copy_for_anyone(file, "lsan-suppressions.txt");
                                     }));
        }
        // Replaces any run_through the Launch gave.
        run_through = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
    }
    const std::vector<std::string> prefix = command_prefix();
    // The prefix words come after run_through. Example: run_through {"/usr/bin/setpriv",
    // "--reuid=nobody"}, program /w/lorenz_flight, arguments {"-x"} give the program setpriv and
    // arguments {"--reuid=nobody", "/w/lorenz_flight", "-x"}.
    run_through.insert(run_through.end(), prefix.begin(), prefix.end());
    LaunchOptions options;
    options.program = program;
    options.arguments = launch.arguments;
    if (!run_through.empty()) {
        options.program = run_through.front();
        options.arguments.assign(run_through.begin() + 1, run_through.end());
        options.arguments.push_back(program);
        options.arguments.insert(options.arguments.end(), launch.arguments.begin(), launch.arguments.end());
    }
    options.working_directory = work_dir_;
    // Nothing from the test's own surroundings may steer the program.
    options.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_VIDEO_DRIVER",
                                 "SDL_VIDEO_X11_WMCLASS", "MESA_EXTENSION_MAX_YEAR", "MESA_EXTENSION_OVERRIDE"};
    // Without this, DISPLAY stays absent: it is in the unset list above.
    if (launch.with_display) {
        options.set_environment.emplace_back("DISPLAY", display_name_);
    }
    // In a Wayland session every program finds the compositor's socket,
    // whether or not it also gets an X display.
    const std::string wayland_display = environment_value("E2E_WAYLAND_DISPLAY");
    if (!wayland_display.empty()) {
        options.set_environment.emplace_back("WAYLAND_DISPLAY", wayland_display);
    }
    // The case's own variables are appended after DISPLAY and WAYLAND_DISPLAY, followed by the
    // rewritten LSAN_OPTIONS.
    for (const auto& entry : launch.environment) {
        options.set_environment.push_back(entry);
    }
    for (const auto& entry : environment) {
        options.set_environment.push_back(entry);
    }
    program_ = std::make_unique<ChildProcess>(options);
}

std::string ProgramTest::output()
{
    program_->pump();
    std::string text = program_->output();
    if (windows_program()) {
        std::string plain;
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Only a CR directly before an LF is dropped; a lone CR, or one at the very end,
            // stays.
            if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
                plain += text[i];
            }
        }
        text = plain;
    }
    return text;
}

std::vector<pid_t> ProgramTest::processes_made()
{
    if (windows_program()) {
        // Wine starts the Windows processes apart from the launched one, so they are matched by
        // the folder's Windows path, with a trailing backslash.
        return processes_started_as(windows_path(program_folder_) + "\\");
    }
    return children_of(program_->pid());
}

std::optional<XWindow> ProgramTest::window(Millis timeout)
{
    // The cached window is kept while the X server still reports a size for it; otherwise it is
    // searched again by the program's pid.
    if (window_ && x_->size(*window_)) {
        return window_;
    }
    window_.reset();
    poll_until(
        [this] {
            if (!program_->running()) {
                return true;
            }
            window_ = x_->find_window_of(program_->pid());
            return window_.has_value();
        },
        timeout);
    return window_;
}

std::optional<std::string> ProgramTest::caption()
{
    const std::optional<XWindow> current = window();
    if (!current) {
        return std::nullopt;
    }
    return x_->caption(*current);
}

std::optional<std::string> ProgramTest::wait_for_statistics_caption(Millis timeout)
{
    std::optional<std::string> text;
    poll_until(
        [&] {
            if (!program_->running()) {
                return true;
            }
            text = caption();
            return text && parse_statistics_caption(*text).has_value();
        },
        timeout, Millis(5));
    // The poll may have ended by timeout or by the program ending, so the last caption is checked
    // again; only a parsed statistics text is returned.
    if (text && parse_statistics_caption(*text)) {
        return text;
    }
    return std::nullopt;
}

std::vector<std::string> ProgramTest::watch_caption(int changes, Millis timeout)
{
    std::vector<std::string> seen;
    poll_until(
        [&] {
            if (!program_->running()) {
                return true;
            }
            const std::optional<std::string> text = caption();
            // Only a text differing from the last one is recorded, so `seen` holds one entry per
            // change plus the starting text.
            if (text && (seen.empty() || *text != seen.back())) {
                seen.push_back(*text);
            }
            return static_cast<int>(seen.size()) > changes;
        },
        timeout, Millis(5));
    return seen;
}

bool ProgramTest::while_holding(const std::vector<KeySym>& keys, const std::function<bool()>& action)
{
    const std::optional<XWindow> current = window();
    if (!current) {
        return false;
    }
    x_->focus(*current);
    for (KeySym key : keys) {
        x_->press_key(key);
    }
    // The keys are released whatever the action returned.
    const bool result = action();
    for (KeySym key : keys) {
        x_->release_key(key);
    }
    return result;
}

bool ProgramTest::hold_keys_until(const std::vector<KeySym>& keys, const std::function<bool()>& done,
                                  Millis timeout)
{
    const bool reached = while_holding(keys, [&] {
        return poll_until(
            [&] {
                program_->pump();
                return done() || !program_->running();
            },
            timeout, Millis(5));
    });
    // The poll also succeeds when the program has ended, so `done` is checked once more.
    return reached && done();
}

bool ProgramTest::hold_keys_for_refreshes(const std::vector<KeySym>& keys, int refreshes)
{
    return while_holding(keys, [&] { return static_cast<int>(watch_caption(refreshes).size()) > refreshes; });
}

bool ProgramTest::tap_key(KeySym key)
{
    const std::optional<XWindow> current = window();
    if (!current) {
        return false;
    }
    x_->focus(*current);
    x_->press_key(key);
    x_->release_key(key);
    return true;
}

bool ProgramTest::tap_key_while_paused(KeySym key)
{
    const std::optional<XWindow> current = window();
    if (!current) {
        return false;
    }
    x_->focus(*current);
    // The program is stopped so that press and release are both queued before it reads either.
    program_->pause();
    x_->press_key(key);
    x_->release_key(key);
    program_->resume();
    return true;
}

std::optional<Pose> ProgramTest::print_pose()
{
    // Poses printed before count for nothing. Example: with 2 already printed, this waits for a
    // third.
    const size_t before = printed_poses().size();
    std::optional<Pose> pose;
    hold_keys_until(
        {XK_c},
        [&] {
            const std::vector<Pose> poses = parse_poses(output());
            if (poses.size() > before) {
                pose = poses.back();
            }
            return pose.has_value();
        },
        REFRESH_TIMEOUT);
    return pose;
}

std::optional<ExitStatus> ProgramTest::press_escape_until_exit(Millis timeout)
{
    hold_keys_until(
        {XK_Escape}, [this] { return !program_->running(); }, timeout);
    return program_->exit_status();
}

void ProgramTest::expect_escape_ends_with_status_zero()
{
    const std::optional<ExitStatus> status = press_escape_until_exit();
    ASSERT_TRUE(status) << "still running after Escape was held";
    EXPECT_TRUE(status->exited_with(0)) << status->text();
}

std::optional<Image> ProgramTest::capture(const std::string& name)
{
    const std::optional<XWindow> current = window();
    if (!current) {
        return std::nullopt;
    }
    std::optional<Image> image = x_->capture(*current);
    if (image) {
        save_case_shot(*image, name);
    }
    return image;
}

void ProgramTest::save_case_shot(const Image& image, const std::string& name)
{
    save_shot(image, case_name() + "_" + name);
}

void RunningProgramTest::SetUp()
{
    ProgramTest::SetUp();
    // An ASSERT in ProgramTest::SetUp only leaves that function, so a failed setup is caught here
    // before launching.
    if (HasFatalFailure()) {
        return;
    }
    launch();
    ASSERT_TRUE(wait_for_statistics_caption());
}

}  // namespace e2e
