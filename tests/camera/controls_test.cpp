// The flight controls as plain state: a key array and a frame length of
// each test's own, and the pose they leave.
#include "camera/camera.h"
#include "frame/frame_state.h"
#include "scene/particles.h"
#include "tests/camera/camera_reset.h"
#include "tests/support/geometry_expect.h"

#include <SDL_keysym.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Sends std::cout into a string for as long as it lives.
class CapturedStdout {
public:
    CapturedStdout() : previous_(std::cout.rdbuf(text_.rdbuf())) {}
    ~CapturedStdout() { std::cout.rdbuf(previous_); }
    CapturedStdout(const CapturedStdout&) = delete;
    CapturedStdout& operator=(const CapturedStdout&) = delete;
    std::string str() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* previous_;
};

// Each test owns a key array and a frame length, and starts from the
// start-up pose with a field of particles at rest at the origin.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_key_state_ = key_state;
        saved_frame_dt_ = frame_dt;
        keys_.fill(0);
        key_state = keys_.data();
        frame_dt = 0.0;
        for (Particle& p : particles) {
            p = Particle{};
        }
    }

    void TearDown() override
    {
        key_state = saved_key_state_;
        frame_dt = saved_frame_dt_;
        for (Particle& p : particles) {
            p = Particle{};
        }
    }

    void hold(const std::vector<SDLKey>& keys)
    {
        for (SDLKey key : keys) {
            keys_[key] = 1;
        }
    }

    void hold_every_key() { keys_.fill(1); }

    void release_all() { keys_.fill(0); }

    void run_frame(double dt)
    {
        frame_dt = dt;
        process_controls();
    }

    CameraReset reset_;
    std::array<std::uint8_t, SDLK_LAST> keys_{};

private:
    std::uint8_t* saved_key_state_ = nullptr;
    double saved_frame_dt_ = 0.0;
};

// The turn angle of one frame, as the controls form it from the float speed.
double turn_angle(double dt)
{
    return rotation_speed * dt;
}

Vec3 column(const Matrix3& m, int j)
{
    return Vec3(m.m[j], m.m[3 + j], m.m[6 + j]);
}

Vec3 view_direction(const Quaternion& q)
{
    const Vec3 z = column(to_matrix(q), 2);
    return Vec3(-z.x, -z.y, -z.z);
}

Vec3 up_direction(const Quaternion& q)
{
    return column(to_matrix(q), 1);
}

double length(const Vec3& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

double quaternion_length(const Quaternion& q)
{
    return std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
}

std::string keys_text(const std::vector<SDLKey>& keys)
{
    std::ostringstream out;
    for (SDLKey key : keys) {
        out << static_cast<int>(key) << ' ';
    }
    return out.str();
}

// ------------------------------------------------------------ start-up state

// Both angles are formed in double and stored as the float nearest pi/2.
TEST_F(ControlsTest, TurnRateAndFieldOfViewAreTheFloatNearestAQuarterTurn)
{
    EXPECT_EQ(rotation_speed, 1.5707964f);
    EXPECT_EQ(field_of_view, 1.5707964f);
    EXPECT_EQ(static_cast<double>(rotation_speed), 1.5707963705062866);
}

// ------------------------------------------------------------ no key held

TEST_F(ControlsTest, WithNoKeyTheCameraCoasts)
{
    camera_position = Vec3(1, 2, 3);
    camera_velocity = Vec3(1, -2, 4);
    run_frame(0.5);
    expect_vec_eq(camera_position, Vec3(1.5, 1, 5));
    run_frame(0.25);
    expect_vec_eq(camera_position, Vec3(1.75, 0.5, 6));
    expect_vec_eq(camera_velocity, Vec3(1, -2, 4));
    // Nothing renormalises the orientation without a turn.
    expect_quat_eq(camera_orientation, startup_pose().orientation);
}

// ----------------------------------------------------------------- turns

// From the identity orientation the camera looks down -z with +y up; each
// turn key alone must move the view as its binding says.
// The angle is formed in double from the float speed; 0.033 s is a step at
// which rounding it to float would show.
TEST_F(ControlsTest, EachTurnKeyTurnsTheViewItsWay)
{
    for (double dt : {0.1, 0.033}) {
        SCOPED_TRACE(testing::Message() << "step " << dt);
        const double t = turn_angle(dt);
        const double c = std::cos(t), s = std::sin(t);
        struct Case {
            const char* name;
            SDLKey key;
            Vec3 view, up;
        };
        const Case cases[] = {
            {"up pitches down", SDLK_UP, Vec3(0, -s, -c), Vec3(0, c, -s)},
            {"down pitches up", SDLK_DOWN, Vec3(0, s, -c), Vec3(0, c, s)},
            {"left turns left", SDLK_LEFT, Vec3(-s, 0, -c), Vec3(0, 1, 0)},
            {"right turns right", SDLK_RIGHT, Vec3(s, 0, -c), Vec3(0, 1, 0)},
            {"end rolls left", SDLK_END, Vec3(0, 0, -1), Vec3(-s, c, 0)},
            {"keypad 1 rolls left", SDLK_KP1, Vec3(0, 0, -1), Vec3(-s, c, 0)},
            {"d rolls left", SDLK_d, Vec3(0, 0, -1), Vec3(-s, c, 0)},
            {"page down rolls right", SDLK_PAGEDOWN, Vec3(0, 0, -1), Vec3(s, c, 0)},
            {"keypad 3 rolls right", SDLK_KP3, Vec3(0, 0, -1), Vec3(s, c, 0)},
            {"f rolls right", SDLK_f, Vec3(0, 0, -1), Vec3(s, c, 0)},
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            restore_pose(startup_pose());
            camera_orientation = Quaternion(1, 0, 0, 0);
            release_all();
            hold({k.key});
            run_frame(dt);
            expect_vec_near(view_direction(camera_orientation), k.view, 1e-15);
            expect_vec_near(up_direction(camera_orientation), k.up, 1e-15);
            EXPECT_NEAR(quaternion_length(camera_orientation), 1.0, 1e-15);
            // A turn changes neither the velocity nor, at rest, the position.
            expect_vec_eq(camera_velocity, Vec3(0, 0, 0));
            expect_vec_eq(camera_position, startup_pose().position);
        }
    }
}

// The turn is about the camera's own axis, not the world's: a camera turned
// a quarter to the left (looking down -x) that pitches down looks down -x
// and below, where a turn about the world x axis would not pitch it at all.
TEST_F(ControlsTest, TurnsAreAboutTheCamerasOwnAxes)
{
    camera_orientation = Quaternion(Vec3(0, 1, 0), PI / 2);
    hold({SDLK_UP});
    run_frame(0.1);
    const double t = turn_angle(0.1);
    expect_vec_near(view_direction(camera_orientation), Vec3(-std::cos(t), -std::sin(t), 0),
                    1e-15);
}

TEST_F(ControlsTest, OneFrameTurnIsNineDegrees)
{
    const Quaternion before = normalized(camera_orientation);
    hold({SDLK_LEFT});
    run_frame(0.1);
    const Vec3 a = view_direction(before);
    const Vec3 b = view_direction(camera_orientation);
    const double angle = std::acos((a.x * b.x + a.y * b.y + a.z * b.z) / (length(a) * length(b)));
    EXPECT_NEAR(angle, 0.15708, 5e-6);
    // The first turn brings the short start-up orientation to unit length.
    EXPECT_NEAR(quaternion_length(camera_orientation), 1.0, 1e-15);
}

// Keys of one binding held together act once, exactly like one of them.
TEST_F(ControlsTest, BindingWithSeveralKeysActsOnce)
{
    struct Case {
        std::vector<SDLKey> alone;
        std::vector<SDLKey> together;
    };
    const Case cases[] = {
        {{SDLK_END}, {SDLK_d, SDLK_END}},
        {{SDLK_END}, {SDLK_END, SDLK_KP1}},
        {{SDLK_END}, {SDLK_KP1, SDLK_d}},
        {{SDLK_END}, {SDLK_END, SDLK_KP1, SDLK_d}},
        {{SDLK_PAGEDOWN}, {SDLK_PAGEDOWN, SDLK_f}},
        {{SDLK_PAGEDOWN}, {SDLK_PAGEDOWN, SDLK_KP3, SDLK_f}},
        {{SDLK_KP_PLUS}, {SDLK_KP_PLUS, SDLK_a}},
        {{SDLK_KP_MINUS}, {SDLK_KP_MINUS, SDLK_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(keys_text(c.together));
        restore_pose(startup_pose());
        release_all();
        hold(c.alone);
        run_frame(0.1);
        const CameraPose once{camera_position, camera_orientation, camera_velocity};

        restore_pose(startup_pose());
        release_all();
        hold(c.together);
        run_frame(0.1);
        expect_quat_eq(camera_orientation, once.orientation);
        expect_vec_eq(camera_velocity, once.velocity);
        expect_vec_eq(camera_position, once.position);
    }
}

TEST_F(ControlsTest, OppositeBindingsCancel)
{
    struct Case {
        std::vector<SDLKey> keys;
        bool turns;
    };
    const Case cases[] = {
        {{SDLK_UP, SDLK_DOWN}, true},   {{SDLK_LEFT, SDLK_RIGHT}, true},
        {{SDLK_END, SDLK_PAGEDOWN}, true}, {{SDLK_KP1, SDLK_KP3}, true},
        {{SDLK_d, SDLK_f}, true},       {{SDLK_a, SDLK_s}, false},
        {{SDLK_KP_PLUS, SDLK_KP_MINUS}, false},
    };
    const Quaternion unit_start = normalized(startup_pose().orientation);
    for (const Case& c : cases) {
        SCOPED_TRACE(keys_text(c.keys));
        restore_pose(startup_pose());
        release_all();
        hold(c.keys);
        run_frame(0.1);
        // Within rounding the orientation is where it started, renormalised
        // by the turns.
        expect_quat_near(camera_orientation, c.turns ? unit_start : startup_pose().orientation,
                         1e-15);
        expect_vec_near(camera_velocity, Vec3(0, 0, 0), 1e-15);
        expect_vec_near(camera_position, startup_pose().position, 1e-12);
    }
}

// ---------------------------------------------------------------- thrust

// One unit of speed along the start-up view direction, whose six-digit
// figures scripts/lorenz-reference prints.
TEST_F(ControlsTest, ForwardThrustFromRestAlongTheView)
{
    hold({SDLK_a});
    run_frame(0.1);
    expect_vec_near(camera_velocity, Vec3(-0.575038, -0.224136, -0.786825), 5e-7);
    // The velocity applies in the same frame.
    expect_vec_near(camera_position,
                    Vec3(19.5203 - 0.0575038, 16.5588 - 0.0224136, 268.969 - 0.0786825), 1e-7);
}

// The backward increment is the exact opposite of the forward one.
TEST_F(ControlsTest, BackwardThrustIsTheExactOpposite)
{
    const Vec3 start_velocity(0.5, -1.25, 3);
    const SDLKey forward_keys[] = {SDLK_a, SDLK_KP_PLUS};
    const SDLKey backward_keys[] = {SDLK_s, SDLK_KP_MINUS};
    for (SDLKey forward_key : forward_keys) {
        for (SDLKey backward_key : backward_keys) {
            SCOPED_TRACE(keys_text({forward_key, backward_key}));
            restore_pose(startup_pose());
            camera_velocity = Vec3(0, 0, 0);
            release_all();
            hold({forward_key});
            run_frame(0.1);
            const Vec3 forward = camera_velocity;

            restore_pose(startup_pose());
            release_all();
            hold({backward_key});
            run_frame(0.1);
            expect_vec_eq(camera_velocity, Vec3(-forward.x, -forward.y, -forward.z));

            // Added to a velocity the camera already has.
            restore_pose(startup_pose());
            camera_velocity = start_velocity;
            run_frame(0.1);
            EXPECT_NEAR(camera_velocity.x, start_velocity.x - forward.x, 1e-15);
            EXPECT_NEAR(camera_velocity.y, start_velocity.y - forward.y, 1e-15);
            EXPECT_NEAR(camera_velocity.z, start_velocity.z - forward.z, 1e-15);
        }
    }
}

// Thrust follows the view as this frame's turns left it.
TEST_F(ControlsTest, ThrustUsesTheOrientationAfterThisFramesTurns)
{
    const double t = turn_angle(0.1);
    struct Case {
        const char* name;
        std::vector<SDLKey> keys;
        Vec3 velocity;
    };
    const Case cases[] = {
        {"pitch down, forward", {SDLK_UP, SDLK_a}, Vec3(0, -std::sin(t), -std::cos(t))},
        {"pitch down, backward", {SDLK_UP, SDLK_s}, Vec3(0, std::sin(t), std::cos(t))},
        {"turn right, forward", {SDLK_RIGHT, SDLK_KP_PLUS}, Vec3(std::sin(t), 0, -std::cos(t))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restore_pose(startup_pose());
        camera_orientation = Quaternion(1, 0, 0, 0);
        release_all();
        hold(c.keys);
        run_frame(0.1);
        // 10 per second squared for 0.1 s: one unit of speed.
        expect_vec_near(camera_velocity, c.velocity, 1e-15);
    }
}

// ----------------------------------------------------------------- brake

TEST_F(ControlsTest, BrakeShortensTheVelocity)
{
    struct Case {
        const char* name;
        Vec3 velocity;
        double dt;
        Vec3 expected;
        double tolerance;  // 0: bit for bit
    };
    const Case cases[] = {
        {"5 less 3", Vec3(0, 0, 5), 0.1, Vec3(0, 0, 2), 1e-15},
        {"2 stops", Vec3(0, 0, 2), 0.1, Vec3(0, 0, 0), 0},
        {"3 stops", Vec3(0, 0, 3), 0.1, Vec3(0, 0, 0), 0},
        {"direction kept", Vec3(-6, 0, 8), 0.1, Vec3(-4.2, 0, 5.6), 1e-14},
        // 30 x 0.01 goes to shorten as the float 0.3f, a little above 0.3.
        {"amount rounded to float", Vec3(0, 0, 1), 0.01, Vec3(0, 0, 1.0 - static_cast<double>(0.3f)),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restore_pose(startup_pose());
        camera_velocity = c.velocity;
        camera_position = Vec3(0, 0, 0);
        release_all();
        hold({SDLK_SPACE});
        run_frame(c.dt);
        if (c.tolerance == 0) {
            expect_vec_eq(camera_velocity, c.expected);
        } else {
            expect_vec_near(camera_velocity, c.expected, c.tolerance);
        }
        // The camera moves by what is left after braking.
        expect_vec_near(camera_position, c.expected * c.dt, 1e-15);
    }
}

// The brake acts after thrust: from 2 the thrust takes the speed to 1 along
// the view and the brake stops it. The other way round would leave -1.
TEST_F(ControlsTest, BrakeActsOnTheSpeedThrustLeft)
{
    camera_orientation = Quaternion(1, 0, 0, 0);
    camera_velocity = Vec3(0, 0, 2);
    hold({SDLK_a, SDLK_SPACE});
    run_frame(0.1);
    expect_vec_eq(camera_velocity, Vec3(0, 0, 0));
}

// ------------------------------------------------------ the first frame

// On the first frame the step is 0: every binding acts, but with no extent.
TEST_F(ControlsTest, FirstFrameWithZeroStep)
{
    struct Case {
        const char* name;
        std::vector<SDLKey> keys;
        Vec3 velocity;
        bool turns;
    };
    const Case cases[] = {
        {"up", {SDLK_UP}, Vec3(0, 0, 0), true},
        {"down", {SDLK_DOWN}, Vec3(0, 0, 0), true},
        {"left", {SDLK_LEFT}, Vec3(0, 0, 0), true},
        {"right", {SDLK_RIGHT}, Vec3(0, 0, 0), true},
        {"roll left", {SDLK_d}, Vec3(0, 0, 0), true},
        {"roll right", {SDLK_f}, Vec3(0, 0, 0), true},
        {"forward thrust", {SDLK_a}, Vec3(1, -2, 3), false},
        {"backward thrust", {SDLK_s}, Vec3(1, -2, 3), false},
        {"brake at rest", {SDLK_SPACE}, Vec3(0, 0, 0), false},
        {"brake in motion", {SDLK_SPACE}, Vec3(1, -2, 3), false},
        {"nothing", {}, Vec3(1, -2, 3), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restore_pose(startup_pose());
        camera_velocity = c.velocity;
        release_all();
        hold(c.keys);
        run_frame(0.0);
        // A turn only renormalises.
        expect_quat_eq(camera_orientation, c.turns ? normalized(startup_pose().orientation)
                                                   : startup_pose().orientation);
        if (c.velocity.x == 0 && c.velocity.y == 0 && c.velocity.z == 0) {
            expect_vec_eq(camera_velocity, c.velocity);
        } else {
            expect_vec_near(camera_velocity, c.velocity, 2e-15);
        }
        expect_vec_eq(camera_position, startup_pose().position);
    }
}

TEST_F(ControlsTest, ThrustWithZeroStepLeavesTheVelocityExactly)
{
    camera_velocity = Vec3(1, -2, 3);
    hold({SDLK_a, SDLK_KP_MINUS});
    run_frame(0.0);
    expect_vec_eq(camera_velocity, Vec3(1, -2, 3));
}

// ----------------------------------------------------------------- print

TEST_F(ControlsTest, PrintWritesTheStartupPose)
{
    hold({SDLK_c});
    CapturedStdout out;
    run_frame(0.0);
    EXPECT_EQ(out.str(),
              "vector:\n"
              "[19.5203,\t16.5588,\t268.969]\n"
              "quaternion:\n"
              "[0.297366,\t0.25144,\t0.208243,\t0.89721]\n");
}

TEST_F(ControlsTest, PrintOncePerFrameWhileHeld)
{
    camera_position = Vec3(1, 2, 3);
    camera_orientation = Quaternion(1, 0, 0, 0);
    camera_velocity = Vec3(0, 0, 0);
    hold({SDLK_c});
    const std::string pose = "vector:\n[1,\t2,\t3]\nquaternion:\n[1,\t0,\t0,\t0]\n";
    CapturedStdout out;
    run_frame(0.1);
    EXPECT_EQ(out.str(), pose);
    run_frame(0.1);
    run_frame(0.1);
    EXPECT_EQ(out.str(), pose + pose + pose);
    release_all();
    run_frame(0.1);
    EXPECT_EQ(out.str(), pose + pose + pose);
}

// The position printed is the one before this frame's ride and move; the
// orientation already has this frame's turns.
TEST_F(ControlsTest, PrintShowsPositionBeforeMovingAndOrientationAfterTurning)
{
    camera_velocity = Vec3(1, 1, 1);
    hold({SDLK_c, SDLK_UP, SDLK_RETURN});
    CapturedStdout out;
    run_frame(0.1);

    std::ostringstream expected;
    expected << startup_pose().position << camera_orientation;
    EXPECT_EQ(out.str(), expected.str());
    // Both really changed in the frame, so the text tells them apart.
    EXPECT_NE(camera_position.x, startup_pose().position.x);
    EXPECT_NE(camera_orientation.w, startup_pose().orientation.w);
}

TEST_F(ControlsTest, NothingPrintedWithoutThePrintKey)
{
    hold_every_key();
    keys_[SDLK_c] = 0;
    CapturedStdout out;
    run_frame(0.1);
    EXPECT_EQ(out.str(), "");
}

// ------------------------------------------------------------------ ride

// With a zero step the flow does not move the point, but the trip into the
// field's float coordinates and back still rounds the position.
TEST_F(ControlsTest, RideOnTheFirstFrameRoundsThroughTheField)
{
    hold({SDLK_RETURN});
    run_frame(0.0);
    EXPECT_NEAR(camera_position.x, 19.5202994, 5e-8);
    EXPECT_NEAR(camera_position.y, 16.5587997, 5e-8);
    EXPECT_NEAR(camera_position.z, 268.969002, 5e-7);
    // Ten times a float, formed exactly: a tenth of it is that float again.
    const double tenths[] = {camera_position.x / 10, camera_position.y / 10,
                             camera_position.z / 10};
    for (double tenth : tenths) {
        EXPECT_EQ(static_cast<double>(static_cast<float>(tenth)), tenth);
    }
    expect_vec_eq(camera_velocity, Vec3(0, 0, 0));
}

TEST_F(ControlsTest, RideFollowsTheFlow)
{
    struct Case {
        const char* name;
        Vec3 start;
        Vec3 velocity;
        Vec3 expected;
        double tolerance;  // 0: bit for bit
    };
    const Case cases[] = {
        // On the z axis the flow only pulls toward the origin, at rate -z.
        {"down the z axis", Vec3(0, 0, 50), Vec3(0, 0, 0), Vec3(0, 0, 49.875), 1e-5},
        {"origin is fixed", Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(0, 0, 0), 0},
        // The velocity still applies after the ride.
        {"velocity after the ride", Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0.1, 0, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restore_pose(startup_pose());
        camera_position = c.start;
        camera_velocity = c.velocity;
        release_all();
        hold({SDLK_RETURN});
        run_frame(0.1);
        if (c.tolerance == 0) {
            expect_vec_eq(camera_position, c.expected);
        } else {
            expect_vec_near(camera_position, c.expected, c.tolerance);
        }
        expect_vec_eq(camera_velocity, c.velocity);
    }
}

// The camera moves as a particle at its place would, in world units.
TEST_F(ControlsTest, RideMatchesTheParticleStep)
{
    const Vec3 start(30.0, -12.5, 200.0);
    camera_position = start;
    hold({SDLK_RETURN});
    run_frame(0.1);

    frame_dt = 0.1;
    Vec3f p(static_cast<float>(0.1 * start.x), static_cast<float>(0.1 * start.y),
            static_cast<float>(0.1 * start.z));
    lorenz_step(p);
    expect_vec_eq(camera_position, Vec3(10.0 * p.x, 10.0 * p.y, 10.0 * p.z));
    // The flow really moved this point: x is pulled toward y.
    EXPECT_LT(camera_position.x, start.x - 0.1);
}

// ------------------------------------------------------------- particles

TEST_F(ControlsTest, ParticlesAdvanceOncePerFrame)
{
    const Vec3f start(0.5f, -1.0f, 5.0f);
    particles[0].position = start;
    particles[PARTICLE_COUNT - 1].position = start;

    run_frame(0.0);
    EXPECT_EQ(particles[0].position.x, start.x);
    EXPECT_EQ(particles[0].position.y, start.y);
    EXPECT_EQ(particles[0].position.z, start.z);

    run_frame(0.1);
    Vec3f expected = start;
    frame_dt = 0.1;
    lorenz_step(expected);
    for (int index : {0, PARTICLE_COUNT - 1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(particles[index].position.x, expected.x);
        EXPECT_EQ(particles[index].position.y, expected.y);
        EXPECT_EQ(particles[index].position.z, expected.z);
    }
    EXPECT_LT(particles[0].position.z, start.z);
}

// ----------------------------------------------------- the same on every build

// A flight of 200 frames of mixed lengths through every kind of binding, from
// the start-up pose. The pose it ends on is pinned bit for bit: every build
// (GCC and Clang, Debug and Release) must reach the very figures that
// scripts/lorenz-reference, a model of the same arithmetic, prints.
TEST_F(ControlsTest, FlightEndsOnTheSamePoseInEveryBuild)
{
    struct Leg {
        int first, last;  // frames [first, last)
        std::vector<SDLKey> keys;
    };
    const Leg legs[] = {
        {0, 50, {SDLK_LEFT, SDLK_a}},
        {50, 90, {SDLK_UP, SDLK_RETURN}},
        {90, 120, {SDLK_d, SDLK_s}},
        {120, 160, {SDLK_SPACE, SDLK_RIGHT}},
        {160, 200, {SDLK_f, SDLK_DOWN, SDLK_a, SDLK_RETURN}},
    };
    const double frame_lengths[] = {1.0 / 60.0, 0.1, 0.0333, 0.004};
    for (int frame = 0; frame < 200; ++frame) {
        release_all();
        for (const Leg& leg : legs) {
            if (frame >= leg.first && frame < leg.last) {
                hold(leg.keys);
            }
        }
        run_frame(frame_lengths[frame % 4]);
    }
    expect_vec_eq(camera_position, Vec3(30.700722262308844, -4.688498454186947, 246.45264787146485));
    expect_quat_eq(camera_orientation, Quaternion(0.3705451179955462, -0.7188701085598815,
                                                  -0.4498156225826029, -0.37893005717334755));
    expect_vec_eq(camera_velocity, Vec3(-4.438031453428974, -1.58408703745166, 11.661456696781629));
}

// ------------------------------------------------------------- long run

TEST_F(ControlsTest, EveryKeyHeldForALongRunStaysFiniteAndUnit)
{
    hold_every_key();
    CapturedStdout out;
    for (int frame = 0; frame < 3000; ++frame) {
        run_frame(frame == 0 ? 0.0 : 0.1);
    }
    const double values[] = {camera_position.x,    camera_position.y,    camera_position.z,
                             camera_velocity.x,    camera_velocity.y,    camera_velocity.z,
                             camera_orientation.w, camera_orientation.x, camera_orientation.y,
                             camera_orientation.z};
    for (double v : values) {
        EXPECT_TRUE(std::isfinite(v)) << v;
    }
    EXPECT_NEAR(quaternion_length(camera_orientation), 1.0, 1e-12);
    // The print key was among them: one pose per frame.
    size_t lines = 0;
    for (char ch : out.str()) {
        lines += ch == '\n';
    }
    EXPECT_EQ(lines, 4u * 3000u);
}

}  // namespace
