// Keyboard flight, judged by the pose the program prints on "c" and by the picture.
#include "tests/e2e/harness/program_fixture.h"

#include <cmath>

namespace e2e {
namespace {

const std::string START_POSE_TEXT =
    "vector:\n[19.5203,\t16.5588,\t268.969]\nquaternion:\n[0.297366,\t0.25144,\t0.208243,\t0.89721]\n";

std::string position_line(const Pose& pose)
{
    return pose.text.substr(0, pose.text.find("quaternion:"));
}

std::string orientation_line(const Pose& pose)
{
    return pose.text.substr(pose.text.find("quaternion:"));
}

// The turn that takes orientation `from` to `to` in the camera's own frame
// (to = from * turn): its angle and its axis in camera coordinates.
struct Turn {
    double angle = 0.0;
    Vec axis;
};

Turn turn_between(const Quat& from, const Quat& to)
{
    Quat r = conjugate(normalised(from)) * normalised(to);
    if (r.w < 0.0) {
        r = {-r.w, -r.x, -r.y, -r.z};
    }
    const Vec v = {r.x, r.y, r.z};
    Turn turn;
    turn.angle = 2.0 * std::atan2(length(v), r.w);
    turn.axis = length(v) > 0.0 ? normalised(v) : Vec{};
    return turn;
}

// The direction in which the flow carries a point, at a world position.
Vec flow_direction(const Vec& world)
{
    const double x = world.x * 0.1;
    const double y = world.y * 0.1;
    const double z = world.z * 0.1;
    return normalised(Vec{7.0 * (y - x), 30.0 * x - y - x * z, x * y - 1.0 * z});
}

class Flight : public RunningProgramTest {
protected:
    // Holds the key, and "c" with it, until the poses printed meanwhile
    // (oldest first) satisfy `reached`; false when they do not in time.
    bool hold_key_until_printed(KeySym key, const std::function<bool(const std::vector<Pose>&)>& reached)
    {
        const size_t printed = printed_poses().size();
        return hold_keys_until(
            {key, XK_c},
            [&] {
                const std::vector<Pose> poses = printed_poses();
                return reached(std::vector<Pose>(poses.begin() + static_cast<std::ptrdiff_t>(printed), poses.end()));
            },
            REFRESH_TIMEOUT);
    }

    // As above, until the newest pose printed meanwhile satisfies `reached`.
    bool hold_key_until_newest(KeySym key, const std::function<bool(const Pose&)>& reached)
    {
        return hold_key_until_printed(
            key, [&](const std::vector<Pose>& poses) { return !poses.empty() && reached(poses.back()); });
    }

    // With the keys let go: a pose at once and another after `refreshes`
    // caption refreshes, to see what the camera does on its own.
    struct TwoPoses {
        Pose first, later;
    };
    std::optional<TwoPoses> two_poses_apart(int refreshes)
    {
        const std::optional<Pose> first = print_pose();
        if (!first || watch_caption(refreshes).size() != static_cast<size_t>(refreshes) + 1) {
            return std::nullopt;
        }
        const std::optional<Pose> later = print_pose();
        if (!later) {
            return std::nullopt;
        }
        return TwoPoses{*first, *later};
    }
};

TEST_F(Flight, HoldingCPrintsTheStartPoseEveryFrame)
{
    ASSERT_TRUE(hold_keys_for_refreshes({XK_c}, 3));
    watch_caption(2);  // prints of frames already under way arrive
    const std::string printed = output();
    const size_t count = printed.size() / START_POSE_TEXT.size();
    EXPECT_GE(count, 2u) << "one print per frame while the key is down";
    std::string expected;
    for (size_t i = 0; i < std::max<size_t>(count, 1); ++i) {
        expected += START_POSE_TEXT;
    }
    EXPECT_EQ(printed, expected);
    expect_escape_ends_with_status_zero();
}

TEST_F(Flight, LeftArrowTurnsTheViewLeft)
{
    const std::optional<Image> before = capture("before_left_turn");
    const std::optional<Pose> start = print_pose();
    ASSERT_TRUE(before);
    ASSERT_TRUE(start);
    // Hold until the printed orientation has turned far enough to show.
    ASSERT_TRUE(hold_key_until_newest(
        XK_Left, [&](const Pose& now) { return turn_between(start->orientation, now.orientation).angle >= 0.3; }));
    ASSERT_EQ(watch_caption(2).size(), 3u);  // frames drawn with the final orientation
    const std::optional<Image> after = capture("after_left_turn");
    const std::optional<Pose> end = print_pose();
    ASSERT_TRUE(after);
    ASSERT_TRUE(end);

    EXPECT_EQ(position_line(*end), position_line(*start)) << "turning does not move the camera";
    const Turn turn = turn_between(start->orientation, end->orientation);
    EXPECT_GE(turn.angle, 0.3);
    EXPECT_LT(turn.angle, 1.5) << "the turn stopped when the key was let go";
    // Positive about the camera's own up axis: its view swings to the left.
    EXPECT_GT(turn.axis.y, 0.9999) << turn.axis.x << ", " << turn.axis.y << ", " << turn.axis.z;

    // The world slides to the right across the window.
    double x_before = 0.0;
    double y_before = 0.0;
    double x_after = 0.0;
    double y_after = 0.0;
    ASSERT_TRUE(lit_centroid(*before, x_before, y_before)) << "nothing in view at the start";
    ASSERT_TRUE(lit_centroid(*after, x_after, y_after)) << "nothing in view after the turn";
    EXPECT_GT(x_after, x_before + 50.0);
    expect_escape_ends_with_status_zero();
}

TEST_F(Flight, ThrustMovesAlongTheViewAndTheBrakeStopsIt)
{
    const std::optional<Pose> start = print_pose();
    ASSERT_TRUE(start);
    ASSERT_EQ(start->text, START_POSE_TEXT);
    const Vec view = view_direction(start->orientation);
    EXPECT_NEAR(view.x, -0.575038, 1e-5);
    EXPECT_NEAR(view.y, -0.224136, 1e-5);
    EXPECT_NEAR(view.z, -0.786825, 1e-5);

    ASSERT_TRUE(hold_key_until_newest(
        XK_a, [&](const Pose& now) { return length(now.position - start->position) >= 2.0; }));

    // Coasting: with no key held it keeps moving the same way.
    const std::optional<TwoPoses> coast = two_poses_apart(3);
    ASSERT_TRUE(coast);
    const Pose* const coasting = &coast->first;
    const Pose* const later = &coast->later;
    EXPECT_EQ(orientation_line(*later), orientation_line(*start)) << "thrust does not turn";
    EXPECT_GT(dot(normalised(coasting->position - start->position), view), 0.9999);
    const Vec drift = later->position - coasting->position;
    ASSERT_GT(length(drift), 0.1) << "the camera stopped by itself";
    EXPECT_GT(dot(normalised(drift), view), 0.999);

    // Brake until two frames in a row print the same place.
    ASSERT_TRUE(hold_key_until_printed(XK_space, [](const std::vector<Pose>& poses) {
        return poses.size() >= 2 && position_line(poses[poses.size() - 1]) == position_line(poses[poses.size() - 2]);
    })) << "still moving while the brake is held";
    const std::optional<TwoPoses> braked = two_poses_apart(3);
    ASSERT_TRUE(braked);
    const Pose* const rest = &braked->later;
    EXPECT_EQ(position_line(*rest), position_line(braked->first)) << "at rest after braking";
    EXPECT_GE(dot(rest->position - start->position, view), dot(later->position - start->position, view))
        << "braking never reverses the motion";
    expect_escape_ends_with_status_zero();
}

TEST_F(Flight, ReturnRidesTheFlowWithoutVelocity)
{
    const std::optional<Pose> start = print_pose();
    ASSERT_TRUE(start);
    ASSERT_TRUE(hold_key_until_newest(
        XK_Return, [&](const Pose& now) { return length(now.position - start->position) >= 1.0; }));
    const std::optional<TwoPoses> after_ride = two_poses_apart(3);
    ASSERT_TRUE(after_ride);
    const Pose* const rode = &after_ride->first;
    const Pose* const later = &after_ride->later;

    EXPECT_GT(dot(normalised(rode->position - start->position), flow_direction(start->position)), 0.99)
        << "the camera moves as a particle at its place would";
    EXPECT_EQ(position_line(*later), position_line(*rode)) << "riding leaves no velocity behind";
    EXPECT_EQ(orientation_line(*later), orientation_line(*start));
    expect_escape_ends_with_status_zero();
}

}  // namespace
}  // namespace e2e
