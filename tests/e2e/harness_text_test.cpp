// The harness judges the program by reading its caption and its printed
// poses; a reader that accepts too much or too little would make every
// end-to-end verdict worthless, so it is checked here on known texts.
#include "tests/e2e/harness/program_text.h"

#include <gtest/gtest.h>

#include <cmath>

namespace e2e {
namespace {

struct NumberCase {
    const char* text;
    bool accepted;
};

class FourDigitNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(FourDigitNumber, AcceptsOnlyWhatPrecisionFourWrites)
{
    EXPECT_EQ(is_four_digit_general(GetParam().text), GetParam().accepted) << GetParam().text;
}

// Each accepted text has the shape of four-digit general formatting: at most four significant
// digits, no trailing zero or point, a signed two-digit exponent, and a lowercase inf. For
// example, 10000 has exponent 4, which is not below the precision, so it is written 1e+04.
// Likewise 0.00001 has exponent -5, so it becomes 1e-05, while 0.0001 keeps its fixed form.
INSTANTIATE_TEST_SUITE_P(Texts, FourDigitNumber,
                         ::testing::Values(NumberCase{"45.45", true}, NumberCase{"50", true}, NumberCase{"0.8", true},
                                           NumberCase{"1e-05", true}, NumberCase{"inf", true},
                                           NumberCase{"1234", true}, NumberCase{"1.235e+04", true},
                                           NumberCase{"0.0001", true},
                                           NumberCase{"45.455", false},     // five digits
                                           NumberCase{"50.0", false},       // trailing zero
                                           NumberCase{"50.", false},        // trailing point
                                           NumberCase{"12345", false},      // needs the exponent form
                                           NumberCase{"1e+04", true},
                                           NumberCase{"10000", false},
                                           NumberCase{"1e-5", false},       // two exponent digits
                                           NumberCase{"0.00001", false},
                                           NumberCase{"Inf", false}, NumberCase{"", false},
                                           NumberCase{" 50", false}, NumberCase{"5O", false}));

struct CaptionCase {
    const char* text;
    bool accepted;
};

class CaptionShape : public ::testing::TestWithParam<CaptionCase> {};

// Only acceptance is checked here; the values read out are checked by TakesTheNumbersApart.
TEST_P(CaptionShape, AcceptsOnlyTheStatisticsText)
{
    EXPECT_EQ(parse_statistics_caption(GetParam().text).has_value(), GetParam().accepted) << GetParam().text;
}

// An accepted caption has a notice sentence, one blank, then average, maximal and minimal in that
// order, each followed by a tab before its ';', with a final ';'. A tab inside the notice, a fifth
// digit or a swapped order each reject the whole text.
INSTANTIATE_TEST_SUITE_P(
    Texts, CaptionShape,
    ::testing::Values(
        CaptionCase{"Fly with the arrows. Program info : average fps=45.45\t; maximal fps=50\t; minimal fps=40;", true},
        CaptionCase{"Hi. Program info : average fps=1e-05\t; maximal fps=inf\t; minimal fps=0.8;", true},
        CaptionCase{"SDL window", false},
        CaptionCase{"Program info : average fps=45.45\t; maximal fps=50\t; minimal fps=40;", false},  // no notice
        CaptionCase{"Hi.  Program info : average fps=45.45\t; maximal fps=50\t; minimal fps=40;", false},  // two blanks
        CaptionCase{"Hi. Program info : average fps=45.45 ; maximal fps=50\t; minimal fps=40;", false},  // no tab
        CaptionCase{"Hi. Program info : average fps=45.45\t; maximal fps=50\t; minimal fps=40", false},  // no ';'
        CaptionCase{"Hi. Program info : average fps=45.4545\t; maximal fps=50\t; minimal fps=40;", false},
        CaptionCase{"Hi. Program info : average fps=45.45\t; minimal fps=40\t; maximal fps=50;", false},
        CaptionCase{"Hi\tthere. Program info : average fps=45.45\t; maximal fps=50\t; minimal fps=40;", false}));

TEST(CaptionReading, TakesTheNumbersApart)
{
    // The notice is everything before the single blank ahead of "Program info", so it keeps its
    // own full stop.
    const auto caption =
        parse_statistics_caption("Fly safely. Program info : average fps=45.45\t; maximal fps=50\t; minimal fps=40;");
    // ASSERT rather than EXPECT, because the checks below dereference the optional.
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->notice, "Fly safely.");
    EXPECT_DOUBLE_EQ(caption->average, 45.45);
    EXPECT_DOUBLE_EQ(caption->maximal, 50.0);
    EXPECT_DOUBLE_EQ(caption->minimal, 40.0);
}

// A pose prints as two labelled lines, each followed by a bracketed list whose fields are
// separated by a comma and a tab: three position values, then four quaternion values. The next
// three tests read it.
const char* const START_POSE = "vector:\n[19.5203,\t16.5588,\t268.969]\nquaternion:\n"
                               "[0.297366,\t0.25144,\t0.208243,\t0.89721]\n";

TEST(PoseReading, ReadsEveryCompletePoseAndSkipsOtherLines)
{
    // The output opens with a line that is not a pose and ends in a pose cut off mid-label, the
    // way a still-running program's output can end.
    const std::string output = std::string("can not load image.\n") + START_POSE +
                               "vector:\n[-1e-05,\t0,\t-3.5]\nquaternion:\n[1,\t0,\t-0,\t0]\n" +
                               "vector:\n[1,\t2,\t3]\nquat";  // still being written
    const std::vector<Pose> poses = parse_poses(output);
    ASSERT_EQ(poses.size(), 2u);
    // A pose keeps its exact source block, trailing newline included.
    EXPECT_EQ(poses[0].text, START_POSE);
    EXPECT_DOUBLE_EQ(poses[0].position.z, 268.969);
    // The first printed quaternion value is w and the last is z: here w=0.297366 and z=0.89721.
    EXPECT_DOUBLE_EQ(poses[0].orientation.w, 0.297366);
    EXPECT_DOUBLE_EQ(poses[0].orientation.z, 0.89721);
    // A value in exponent form, such as -1e-05, and a "-0" component are both read as numbers.
    EXPECT_DOUBLE_EQ(poses[1].position.x, -1e-05);
    EXPECT_DOUBLE_EQ(poses[1].position.z, -3.5);
    EXPECT_DOUBLE_EQ(poses[1].orientation.w, 1.0);
}

TEST(PoseReading, RejectsMalformedLines)
{
    // These blocks are broken in turn by a blank in place of a tab, two position values, three
    // quaternion values, and "vector" with no colon.
    const char* const broken[] = {
        "vector:\n[19.5203, 16.5588,\t268.969]\nquaternion:\n[0.297366,\t0.25144,\t0.208243,\t0.89721]\n",
        "vector:\n[19.5203,\t16.5588]\nquaternion:\n[0.297366,\t0.25144,\t0.208243,\t0.89721]\n",
        "vector:\n[19.5203,\t16.5588,\t268.969]\nquaternion:\n[0.297366,\t0.25144,\t0.208243]\n",
        "vector\n[19.5203,\t16.5588,\t268.969]\nquaternion:\n[0.297366,\t0.25144,\t0.208243,\t0.89721]\n",
    };
    for (const char* text : broken) {
        EXPECT_TRUE(parse_poses(text).empty()) << text;
    }
}

TEST(CameraGeometry, StartPoseLooksAlongItsKnownDirection)
{
    const Pose pose = parse_poses(START_POSE).front();
    // The direction depends on the orientation alone. The expected vector has length about 1:
    // 0.3307+0.0502+0.6191 is roughly 1.
    const Vec direction = view_direction(pose.orientation);
    EXPECT_NEAR(direction.x, -0.575038, 1e-5);
    EXPECT_NEAR(direction.y, -0.224136, 1e-5);
    EXPECT_NEAR(direction.z, -0.786825, 1e-5);
}

TEST(CameraGeometry, ProjectsOntoTheWindow)
{
    const Pose pose = parse_poses(START_POSE).front();
    // A point straight ahead lands in the middle.
    const Vec ahead = {pose.position.x + 100 * view_direction(pose.orientation).x,
                       pose.position.y + 100 * view_direction(pose.orientation).y,
                       pose.position.z + 100 * view_direction(pose.orientation).z};
    // A point 100 units straight ahead projects to the centre of an 800 by 500 window, at (400,
    // 250).
    const Projection centre = project(pose, ahead, 800, 500);
    EXPECT_TRUE(centre.in_front);
    EXPECT_NEAR(centre.x, 400.0, 1e-6);
    EXPECT_NEAR(centre.y, 250.0, 1e-6);
    // The camera's own +x axis points right on the screen, +y up; a point
    // one unit right at depth d shows tan_x * d ... here at the frustum's edge.
    const Quat q = normalised(pose.orientation);
    const Vec right = rotate(q, {1.0, 0.0, 0.0});
    // The square root of 800²+500² is about 943.4. That gives 800/943.4 = 0.848, and times √0.5
    // this is about 0.5996. A point 59.96 units to the right at depth 100 therefore lands on the
    // right edge, x=800.
    const double tan_x = 800.0 / std::sqrt(800.0 * 800 + 500.0 * 500) * std::sqrt(0.5);
    const Vec edge = {ahead.x + right.x * 100 * tan_x, ahead.y + right.y * 100 * tan_x,
                      ahead.z + right.z * 100 * tan_x};
    EXPECT_NEAR(project(pose, edge, 800, 500).x, 800.0, 1e-6);
    const Vec up = rotate(q, {0.0, 1.0, 0.0});
    const Vec above = {ahead.x + up.x, ahead.y + up.y, ahead.z + up.z};
    // Window y grows downward, so a point one unit up along the camera's y axis gets a smaller y
    // than the centre.
    EXPECT_LT(project(pose, above, 800, 500).y, 250.0);
    // The origin is left of and below the start-up view, outside it.
    const Projection origin = project(pose, {0.0, 0.0, 0.0}, 800, 500);
    EXPECT_TRUE(origin.in_front);
    EXPECT_LT(origin.x, 400.0);
    // The origin projects below the bottom edge, y > 500, yet lies in front of the camera.
    EXPECT_GT(origin.y, 500.0);
    // Behind the camera.
    const Vec behind = {pose.position.x - ahead.x + pose.position.x, pose.position.y - ahead.y + pose.position.y,
                        pose.position.z - ahead.z + pose.position.z};
    EXPECT_FALSE(project(pose, behind, 800, 500).in_front);
}

// A program run as another user gets its leak suppressions from a copy.
TEST(SanitizerOptions, OnlyTheSuppressionsFileIsReplaced)
{
    const auto copy = [](const std::string& file) { return "/copy/of" + file; };
    const struct {
        const char* options;
        const char* expected;
    } cases[] = {
        {"suppressions=/a/b.txt", "suppressions=/copy/of/a/b.txt"},
        {"suppressions=/a/b.txt:print_suppressions=0", "suppressions=/copy/of/a/b.txt:print_suppressions=0"},
        {"detect_leaks=1:suppressions=/s:exitcode=23", "detect_leaks=1:suppressions=/copy/of/s:exitcode=23"},
        {"print_suppressions=0", "print_suppressions=0"},
        {"", ""},
    };
    // Only the path after "suppressions=" up to the next ':' changes. Other options keep their
    // order, and a text without that option, or an empty one, comes back unchanged.
    for (const auto& c : cases) {
        EXPECT_EQ(with_suppressions_copied(c.options, copy), c.expected) << c.options;
    }
}

}  // namespace
}  // namespace e2e
