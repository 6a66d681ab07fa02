// Fixture for end-to-end cases: a private X server, a fresh working folder
// holding the shipped sprite image, the built program started in it, and
// the moves a person makes at the keyboard and the window.
//
// Run inside a desktop session instead: E2E_X_DISPLAY names the X display
// every case then runs on (no Xvfb of its own; the cases must run one at a
// time, since they share the keyboard focus), and E2E_WAYLAND_DISPLAY, when
// set, is handed to the program as WAYLAND_DISPLAY, as a Wayland session
// hands it to every program it starts.
//
// Run another build of the program: E2E_PROGRAM names it, and
// E2E_COMMAND_PREFIX, when set, the command it is started through, one word
// a line: an emulator for a program built for another processor, say
// (scripts/test-arm64), or Wine for the Windows program (scripts/test-windows).
// The harness itself stays a program of this machine. A Windows program (its
// name ends in .exe) is copied with its sprite decoder into a folder of each
// case's own, so that the processes started from that folder are the
// case's; E2E_STAND_IN_DECODER names the Windows build's stand-in decoder.
#pragma once

#include "tests/e2e/harness/image.h"
#include "tests/e2e/harness/process.h"
#include "tests/e2e/harness/program_text.h"
#include "tests/e2e/harness/x_client.h"
#include "tests/e2e/harness/xvfb_server.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// Generous: llvmpipe may draw only a few frames a second, and cases share the CPU.
constexpr Millis START_TIMEOUT{30000};
constexpr Millis EXIT_TIMEOUT{10000};
constexpr Millis REFRESH_TIMEOUT{20000};

// The words of E2E_COMMAND_PREFIX; empty when the program runs as it is.
std::vector<std::string> command_prefix();
// The program the cases run: E2E_PROGRAM's, or the one this build made.
std::string program_under_test();
// Whether that is a Windows program, run under Wine.
bool windows_program();
// A path of this machine as Wine names it to a Windows program.
std::string windows_path(const std::string& path);

struct Launch {
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> environment;
    bool with_display = true;  // false: no DISPLAY variable at all
    // A command the program is started through, such as one that changes
    // the user; the program's path and arguments follow it.
    std::vector<std::string> run_through;
    std::string program;  // empty: the program this build made
    // Runs the program as the unprivileged user nobody (needs root and
    // setpriv). Nobody may not be able to enter the folder the project was
    // cloned into, so the program, its sprite decoder and the leak-check
    // suppressions that LSAN_OPTIONS names are copied into the working
    // folder, which nobody can enter, and run from there.
    bool as_nobody = false;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Takes particle.bmp out of the working folder (before launch).
    void remove_sprite_image();

    void launch(const Launch& launch = {});
    ChildProcess& program() { return *program_; }
    // The processes the program has made that still run or are unreaped:
    // its children, or for a Windows program, which Wine starts apart from
    // it, the processes started from its folder.
    std::vector<pid_t> processes_made();
    XClient& x() { return *x_; }
    // What the program has written on its standard output; a Windows
    // program's line ends (CR LF, as its C library writes them in text
    // mode) read as plain line ends.
    std::string output();
    // The X server the case runs on, as a DISPLAY value.
    const std::string& display_name() const { return display_name_; }

    // The program's window, waiting for it to appear (or to come back when
    // a resize replaced it). nullopt when it does not.
    std::optional<XWindow> window(Millis timeout = START_TIMEOUT);
    std::optional<std::string> caption();

    // Waits until the caption is the statistics text; returns it.
    std::optional<std::string> wait_for_statistics_caption(Millis timeout = START_TIMEOUT);
    // Watches the caption until it has changed `changes` times; returns every
    // distinct text seen, the one current at the start first. Fewer than
    // changes + 1 entries mean the time ran out or the window went.
    std::vector<std::string> watch_caption(int changes, Millis timeout = REFRESH_TIMEOUT);

    // Holds the keys down together until `done` holds (checked while they
    // are down) or the time runs out, then lets them go. The focus goes to
    // the window first.
    bool hold_keys_until(const std::vector<KeySym>& keys, const std::function<bool()>& done, Millis timeout);
    // Holds the keys while the caption changes `refreshes` times: the program
    // sees them down through several frames.
    bool hold_keys_for_refreshes(const std::vector<KeySym>& keys, int refreshes);
    // Presses the key and lets it go at once, within a millisecond or so:
    // a tap. The focus goes to the window first.
    bool tap_key(KeySym key);
    // A tap while the program is stopped, so that both reach it at once.
    bool tap_key_while_paused(KeySym key);
    // Holds "c" until one more complete pose has been printed; returns it.
    std::optional<Pose> print_pose();
    std::vector<Pose> printed_poses() { return parse_poses(output()); }

    // Holds Escape until the program ends.
    std::optional<ExitStatus> press_escape_until_exit(Millis timeout = EXIT_TIMEOUT);
    // The orderly way out: Escape ends the program with status 0.
    void expect_escape_ends_with_status_zero();

    // Captures the window; saves it as <suite>_<case>_<name>.png when
    // E2E_SHOT_DIR is set.
    std::optional<Image> capture(const std::string& name);
    // Saves a picture taken otherwise under the same kind of name.
    void save_case_shot(const Image& image, const std::string& name);

    std::string work_dir_;

private:
    // Copies the file into the working folder, readable by anyone; the copy's path.
    std::string copy_for_anyone(const std::string& file, const std::string& name);

    // Focuses the window, holds the keys down while `action` runs, lets them
    // go, and returns what the action returned (false without a window).
    bool while_holding(const std::vector<KeySym>& keys, const std::function<bool()>& action);

    std::unique_ptr<XvfbServer> xvfb_;  // null on a display given by E2E_X_DISPLAY
    std::string display_name_;
    std::unique_ptr<XClient> x_;
    std::unique_ptr<ChildProcess> program_;
    std::string program_folder_;
    std::optional<XWindow> window_;
};

// The program launched with the defaults and already past its first frame.
class RunningProgramTest : public ProgramTest {
protected:
    void SetUp() override;
};

}  // namespace e2e
