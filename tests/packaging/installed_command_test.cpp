// The installed `lorenz-flight` command run as a person runs it from a menu
// or a terminal: from a folder that has nothing to do with the program, on a
// private X server, in every kind of installed tree (the unpacked Debian
// package, a `cmake --install --prefix` tree moved elsewhere after the
// install, a DESTDIR staging install, and the command reached through a
// symbolic link). The trees are made by the packaging.make_trees test.
#include "tests/e2e/harness/image.h"
#include "tests/e2e/harness/process.h"
#include "tests/e2e/harness/program_text.h"
#include "tests/e2e/harness/x_client.h"
#include "tests/e2e/harness/xvfb_server.h"
#include "tests/packaging/window_class.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace packaging {
namespace {

namespace fs = std::filesystem;
using e2e::Millis;

constexpr Millis START_TIMEOUT{30000};
constexpr Millis EXIT_TIMEOUT{10000};

struct Tree {
    const char* name;
    const char* command;   // the command, relative to the trees folder
    const char* data_dir;  // where the shipped sprite lies, relative to the trees folder
};

const Tree TREES[] = {
    {"debian_package", "deb-root/usr/bin/lorenz-flight", "deb-root/usr/share/lorenz-flight"},
    {"moved_prefix", "moved prefix/with space/bin/lorenz-flight", "moved prefix/with space/share/lorenz-flight"},
    {"destdir_stage", "stage/usr/local/bin/lorenz-flight", "stage/usr/local/share/lorenz-flight"},
    {"symbolic_link", "linked/bin/lorenz-flight", "deb-root/usr/share/lorenz-flight"},
};

fs::path trees_dir() { return fs::path(PACKAGING_TREES_DIR); }

std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of `key` in the [Desktop Entry] of a desktop file.
std::string desktop_entry_value(const fs::path& desktop_file, const std::string& key)
{
    std::istringstream lines(read_file(desktop_file));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return "";
}

// A 16 x 16 24-bit BMP of one colour: a sprite no one could mistake for the
// shipped grey glow.
void write_solid_bmp(const fs::path& path, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    constexpr int SIZE = 16;
    constexpr int ROW = SIZE * 3;  // already a multiple of 4
    constexpr int PIXELS = ROW * SIZE;
    std::string data;
    auto put16 = [&](unsigned v) { data += static_cast<char>(v & 0xff); data += static_cast<char>(v >> 8); };
    auto put32 = [&](unsigned v) { put16(v & 0xffff); put16(v >> 16); };
    data += "BM";
    put32(14 + 40 + PIXELS);
    put32(0);
    put32(14 + 40);
    put32(40);
    put32(SIZE);
    put32(SIZE);
    put16(1);
    put16(24);
    put32(0);
    put32(PIXELS);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int i = 0; i < SIZE * SIZE; ++i) {
        data += static_cast<char>(b);
        data += static_cast<char>(g);
        data += static_cast<char>(r);
    }
    std::ofstream(path, std::ios::binary) << data;
}

// Share of the lit pixels that are pure green: red and blue stay black.
double pure_green_share(const e2e::Image& image)
{
    const int lit = e2e::count_lit(image);
    int green = 0;
    for (const e2e::Rgb& p : image.pixels) {
        if (p.g >= e2e::LIT_THRESHOLD && p.r < e2e::BLACK_THRESHOLD && p.b < e2e::BLACK_THRESHOLD) {
            ++green;
        }
    }
    return lit == 0 ? 0.0 : static_cast<double>(green) / lit;
}

enum class Folder { empty, own_sprite };

struct Case {
    Tree tree;
    Folder folder;
};

std::string case_name(const ::testing::TestParamInfo<Case>& info)
{
    return std::string(info.param.tree.name) + (info.param.folder == Folder::empty ? "_from_an_empty_folder"
                                                                                  : "_from_a_folder_with_its_own_sprite");
}

class InstalledCommand : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "lorenz_flight_elsewhere_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        if (GetParam().folder == Folder::own_sprite) {
            write_solid_bmp(folder_ / "particle.bmp", 0, 255, 0);
        }
        command_ = trees_dir() / GetParam().tree.command;
        ASSERT_TRUE(fs::exists(command_)) << command_ << " is missing: did packaging.make_trees run?";
        xvfb_ = std::make_unique<e2e::XvfbServer>();
        x_ = std::make_unique<e2e::XClient>(xvfb_->display_name());
    }

    void TearDown() override
    {
        if (program_ && HasFailure()) {
            program_->pump();
            std::cerr << "--- stdout ---\n" << program_->output() << "\n--- stderr ---\n"
                      << program_->error_output() << "\n---\n";
        }
        if (x_) {
            x_->release_all_keys();
        }
        program_.reset();
        x_.reset();
        xvfb_.reset();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    void launch()
    {
        e2e::LaunchOptions options;
        options.program = command_.string();
        options.working_directory = folder_.string();
        options.unset_environment = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "SDL_VIDEO_DRIVER",
                                     "SDL_VIDEO_X11_WMCLASS"};
        options.set_environment = {{"DISPLAY", xvfb_->display_name()}};
        program_ = std::make_unique<e2e::ChildProcess>(options);
    }

    std::optional<e2e::XWindow> window_;
    fs::path folder_;
    fs::path command_;
    std::unique_ptr<e2e::XvfbServer> xvfb_;
    std::unique_ptr<e2e::XClient> x_;
    std::unique_ptr<e2e::ChildProcess> program_;
};

TEST_P(InstalledCommand, RunsWithTheRightSpriteAndQuitsOnEscape)
{
    const Case& param = GetParam();
    launch();
    std::optional<std::string> caption;
    e2e::poll_until(
        [&] {
            if (!program_->running()) {
                return true;
            }
            if (!window_) {
                window_ = x_->find_window_of(program_->pid());
            }
            caption = window_ ? x_->caption(*window_) : std::nullopt;
            return caption && e2e::parse_statistics_caption(*caption).has_value();
        },
        START_TIMEOUT);
    ASSERT_TRUE(window_) << "no window";
    ASSERT_TRUE(caption && e2e::parse_statistics_caption(*caption)) << "no statistics caption: " << caption.value_or("");

    // The launcher replaced itself with the program (exec), in the folder
    // the sprite comes from.
    const fs::path expected_folder =
        param.folder == Folder::empty ? fs::canonical(trees_dir() / param.tree.data_dir) : fs::canonical(folder_);
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(program_->pid()) + "/cwd"), expected_folder);
    program_->pump();
    EXPECT_EQ(program_->output().find("can not load image."), std::string::npos) << program_->output();
    EXPECT_EQ(program_->error_output().find("lorenz-flight:"), std::string::npos) << program_->error_output();

    // The menu entry's StartupWMClass names this window's class.
    const fs::path desktop_file =
        fs::path(param.tree.data_dir).parent_path() / "applications" / "lorenz-flight.desktop";
    const std::string wm_class = desktop_entry_value(trees_dir() / desktop_file, "StartupWMClass");
    const std::optional<WindowClass> actual = window_class(xvfb_->display_name(), *window_);
    ASSERT_TRUE(actual);
    EXPECT_FALSE(wm_class.empty());
    EXPECT_EQ(actual->name, wm_class);

    // A few more frames, then the picture.
    std::string first = *caption;
    e2e::poll_until([&] { return x_->caption(*window_).value_or(first) != first; }, START_TIMEOUT);
    const std::optional<e2e::Image> image = x_->capture(*window_);
    ASSERT_TRUE(image);
    e2e::save_shot(*image, "packaging_" + case_name({param, 0}));
    EXPECT_GE(e2e::count_lit(*image), static_cast<int>(image->pixels.size() / 100));
    if (param.folder == Folder::empty) {
        // The shipped sprite: soft light glows, not the hard squares of
        // untextured points.
        EXPECT_GE(e2e::partly_lit_share(*image), 0.03);
        EXPECT_GE(e2e::light_colour_share(*image), 0.9);
        EXPECT_LT(pure_green_share(*image), 0.01);
    } else {
        // The folder's own green sprite tints every particle.
        EXPECT_GE(pure_green_share(*image), 0.9);
    }

    x_->focus(*window_);
    x_->press_key(XK_Escape);
    const std::optional<e2e::ExitStatus> status = program_->wait_exit(EXIT_TIMEOUT);
    x_->release_key(XK_Escape);
    ASSERT_TRUE(status) << "still running after Escape";
    EXPECT_TRUE(status->exited_with(0)) << status->text();
}

std::vector<Case> all_cases()
{
    std::vector<Case> cases;
    for (const Tree& tree : TREES) {
        cases.push_back({tree, Folder::empty});
        cases.push_back({tree, Folder::own_sprite});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Trees, InstalledCommand, ::testing::ValuesIn(all_cases()), case_name);

}  // namespace
}  // namespace packaging
