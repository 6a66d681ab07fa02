// The installed `lorenz-flight` command run as a person runs it from a menu
// or a terminal: from a folder that has nothing to do with the program, on a
// private X server, in every kind of installed tree (the unpacked Debian
// package, a `cmake --install --prefix` tree moved elsewhere after the
// install, a DESTDIR staging install, and the command reached through a
// symbolic link). The trees are made by the packaging.make_trees test.
#include "tests/e2e/harness/program_fixture.h"
#include "tests/scene/image_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace packaging {
namespace {

namespace fs = std::filesystem;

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

// A 16 x 16 sprite of one colour: a sprite no one could mistake for the
// shipped grey glow.
void write_solid_sprite(const std::string& path, std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    constexpr int SIZE = 16;
    write_bmp24(path, Picture{SIZE, SIZE, std::vector<Rgba>(SIZE * SIZE, Rgba{r, g, b, 255})});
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

// The case's folder starts empty, or holds a green sprite of its own.
class InstalledCommand : public e2e::ProgramTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        e2e::ProgramTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        remove_sprite_image();
        if (GetParam().folder == Folder::own_sprite) {
            write_solid_sprite(work_dir_ + "/particle.bmp", 0, 255, 0);
        }
        command_ = trees_dir() / GetParam().tree.command;
        ASSERT_TRUE(fs::exists(command_)) << command_ << " is missing: did packaging.make_trees run?";
    }

    fs::path command_;
};

TEST_P(InstalledCommand, RunsWithTheRightSpriteAndQuitsOnEscape)
{
    const Case& param = GetParam();
    e2e::Launch command;
    command.program = command_.string();
    launch(command);
    ASSERT_TRUE(wait_for_statistics_caption()) << "no statistics caption: " << caption().value_or("");
    const std::optional<e2e::XWindow> shown = window();
    ASSERT_TRUE(shown);

    // The launcher replaced itself with the program (exec), in the folder
    // the sprite comes from.
    const fs::path expected_folder =
        param.folder == Folder::empty ? fs::canonical(trees_dir() / param.tree.data_dir) : fs::canonical(work_dir_);
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(program().pid()) + "/cwd"), expected_folder);
    EXPECT_EQ(output().find("can not load image."), std::string::npos) << output();
    EXPECT_EQ(program().error_output().find("lorenz-flight:"), std::string::npos) << program().error_output();

    // The menu entry's StartupWMClass names this window's class.
    const fs::path desktop_file =
        fs::path(param.tree.data_dir).parent_path() / "applications" / "lorenz-flight.desktop";
    const std::string wm_class = desktop_entry_value(trees_dir() / desktop_file, "StartupWMClass");
    const std::optional<e2e::WindowClass> actual = x().window_class(*shown);
    ASSERT_TRUE(actual);
    EXPECT_FALSE(wm_class.empty());
    EXPECT_EQ(actual->class_name, wm_class);

    // A few more frames, then the picture.
    watch_caption(1);
    const std::optional<e2e::Image> image = capture("picture");
    ASSERT_TRUE(image);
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

    expect_escape_ends_with_status_zero();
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

// SDL's video driver as a Wayland session may set it for every program. The
// program draws on X only; where an X display is there, the command starts
// it on that display whatever Wayland setting comes with it, and leaves any
// other setting to the program.
class InstalledCommandVideoDriver : public e2e::ProgramTest {
protected:
    void launch_with_driver(const std::string& value)
    {
        e2e::Launch command;
        command.program = (trees_dir() / TREES[0].command).string();
        ASSERT_TRUE(fs::exists(command.program)) << command.program << " is missing: did packaging.make_trees run?";
        command.environment = {{"SDL_VIDEODRIVER", value}};
        launch(command);
    }
};

class WaylandDriverSetting : public InstalledCommandVideoDriver, public ::testing::WithParamInterface<const char*> {};

TEST_P(WaylandDriverSetting, ProgramRunsOnTheXDisplayFliesAndQuits)
{
    ASSERT_NO_FATAL_FAILURE(launch_with_driver(GetParam()));
    ASSERT_TRUE(wait_for_statistics_caption()) << "no window with the statistics caption on the X display";
    const std::optional<e2e::Pose> start = print_pose();
    ASSERT_TRUE(start) << "no pose printed on C";
    const size_t printed = printed_poses().size();
    EXPECT_TRUE(hold_keys_until(
        {XK_Left, XK_c},
        [&] {
            const std::vector<e2e::Pose> poses = printed_poses();
            return poses.size() > printed && poses.back().text != start->text;
        },
        e2e::REFRESH_TIMEOUT))
        << "the view did not turn while Left was held";
    expect_escape_ends_with_status_zero();
}

// SDL 2 takes a list of drivers, in any case.
INSTANTIATE_TEST_SUITE_P(VideoDriver, WaylandDriverSetting, ::testing::Values("wayland", "Wayland,x11"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return info.index == 0 ? std::string("wayland") : std::string("wayland_then_x11");
                         });

TEST_F(InstalledCommandVideoDriver, OtherDriversAreTheProgramsOwnBusiness)
{
    // The dummy driver has no display: the program refuses, as it does when
    // started directly.
    ASSERT_NO_FATAL_FAILURE(launch_with_driver("dummy"));
    const std::optional<e2e::ExitStatus> status = program().wait_exit(e2e::START_TIMEOUT);
    ASSERT_TRUE(status) << "still running";
    EXPECT_TRUE(status->exited_with(2)) << status->text();
    EXPECT_EQ(output(), "Can't set video mode! Exiting.\n");
}

}  // namespace
}  // namespace packaging
