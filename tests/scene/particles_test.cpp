// The particle field: seeding, the flow's rate and the Euler step, bit for bit.
// The pinned values come from scripts/lorenz-reference, a model of the same
// arithmetic in Python (doubles, rounded to float exactly where the field
// stores floats); run it to print every one of them, or to re-pin them after
// an intended change.
#include "frame/frame_state.h"
#include "scene/particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::uint32_t bits_of(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Bit-for-bit comparison: -0 and 0 differ, and so would any last-place error.
void expect_same_bits(const Vec3f& actual, const Vec3f& expected)
{
    EXPECT_EQ(bits_of(actual.x), bits_of(expected.x)) << actual.x << " vs " << expected.x;
    EXPECT_EQ(bits_of(actual.y), bits_of(expected.y)) << actual.y << " vs " << expected.y;
    EXPECT_EQ(bits_of(actual.z), bits_of(expected.z)) << actual.z << " vs " << expected.z;
}

// The cloud seeded from the generator's first state, as every run starts.
const std::vector<Particle>& seeded_cloud()
{
    static const std::vector<Particle> cloud = [] {
        restart_random_draws();
        init_particles();
        return std::vector<Particle>(particles, particles + PARTICLE_COUNT);
    }();
    return cloud;
}

void restore_seeded_cloud()
{
    const std::vector<Particle>& cloud = seeded_cloud();
    std::copy(cloud.begin(), cloud.end(), particles);
}

// The sample generator of the C standard, started from state 1, yields
// these; draws 29994 to 29999 are the last six the seeding takes.
constexpr int FIRST_DRAWS[12] = {16838, 5758, 10113, 17515, 31051, 5627,
                                 23010, 7419, 16212, 4086, 2749, 12767};
constexpr int LAST_SEEDING_DRAWS[6] = {9216, 5505, 9871, 13664, 7565, 22528};
constexpr int DRAWS_AFTER_SEEDING[4] = {720, 23626, 29950, 4226};

class FrameDtGuard : public ::testing::Test {
protected:
    void TearDown() override { frame_dt = 0.0; }
};

}  // namespace

TEST(Seeding, MapsDrawsOntoCubeAndColourRange)
{
    struct Case {
        int draw;
        float coordinate;
        float colour;
    };
    const Case cases[] = {
        {0, -5.0f, 0.800000011920929f},
        {1, -4.99969482421875f, 0.800030529499054f},
        // Draws at which rounding u to float first would change the result:
        // the colour at 32, the coordinate at 128.
        {32, -4.990233898162842f, 0.800976574420929f},
        {128, -4.960936069488525f, 0.8039063811302185f},
        // The middle of the range: never exactly 0.
        {16383, -0.00015259254723787308f, 1.2999846935272217f},
        {16384, 0.00015259254723787308f, 1.3000152111053467f},
        {32766, 4.99969482421875f, 1.7999694347381592f},
        {32767, 5.0f, 1.7999999523162842f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draw);
        EXPECT_EQ(bits_of(seed_coordinate(c.draw)), bits_of(c.coordinate));
        EXPECT_EQ(bits_of(seed_colour(c.draw)), bits_of(c.colour));
    }
}

TEST(Seeding, FollowsTheFixedDrawSequenceInStorageOrder)
{
    // The generator is global and advances with every draw: wherever it
    // stands, it starts afresh.
    next_random_draw();
    restart_random_draws();
    init_particles();
    const std::vector<Particle> cloud(particles, particles + PARTICLE_COUNT);

    auto expect_record = [](const Particle& particle, const int* draws) {
        expect_same_bits(particle.position, Vec3f(seed_coordinate(draws[0]),
                                                  seed_coordinate(draws[1]),
                                                  seed_coordinate(draws[2])));
        EXPECT_EQ(bits_of(particle.colour.r), bits_of(seed_colour(draws[3])));
        EXPECT_EQ(bits_of(particle.colour.g), bits_of(seed_colour(draws[4])));
        EXPECT_EQ(bits_of(particle.colour.b), bits_of(seed_colour(draws[5])));
    };
    {
        SCOPED_TRACE("record 0");
        expect_record(cloud[0], FIRST_DRAWS);
    }
    {
        SCOPED_TRACE("record 1");
        expect_record(cloud[1], FIRST_DRAWS + 6);
    }
    {
        SCOPED_TRACE("record 4999");
        expect_record(cloud[PARTICLE_COUNT - 1], LAST_SEEDING_DRAWS);
    }
    // Exactly 30000 draws were taken: the generator goes on from draw 30000.
    for (int expected : DRAWS_AFTER_SEEDING) {
        EXPECT_EQ(next_random_draw(), expected);
    }
}

TEST(Seeding, FillsTheCubeAndTheColourRange)
{
    const std::vector<Particle>& cloud = seeded_cloud();
    float low = 0.0f, high = 0.0f, colour_low = 2.0f, colour_high = 0.0f;
    int exact_zeros = 0;
    for (const Particle& particle : cloud) {
        for (float c : {particle.position.x, particle.position.y, particle.position.z}) {
            low = std::min(low, c);
            high = std::max(high, c);
            exact_zeros += c == 0.0f;
        }
        for (float c : {particle.colour.r, particle.colour.g, particle.colour.b}) {
            colour_low = std::min(colour_low, c);
            colour_high = std::max(colour_high, c);
        }
    }
    EXPECT_GE(low, -5.0f);
    EXPECT_LE(high, 5.0f);
    // 15000 draws spread over the cube reach close to its faces.
    EXPECT_LT(low, -4.99f);
    EXPECT_GT(high, 4.99f);
    EXPECT_EQ(exact_zeros, 0);
    EXPECT_GE(colour_low, 0.800000012f);
    EXPECT_LE(colour_high, 1.79999995f);
    EXPECT_LT(colour_low, 0.801f);
    EXPECT_GT(colour_high, 1.799f);
}

TEST(LorenzVelocity, ComputesInDoubleAndRoundsOnce)
{
    struct Case {
        Vec3f p;
        Vec3f rate;
    };
    const Case cases[] = {
        {{1.0f, 2.0f, 3.0f}, {7.0f, 25.0f, -1.0f}},
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {{0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, -5.0f}},
        // Points at which rounding each float operation would differ in the
        // last place, in x, y and z in turn.
        {{-10.481414794921875f, 2.211461305618286f, 18.497758865356445f},
         {88.85013580322266f, -122.77122497558594f, -41.677001953125f}},
        {{4.156801700592041f, 6.286015033721924f, 3.2764430046081543f},
         {14.90449333190918f, 104.79851531982422f, 22.853275299072266f}},
        {{-10.626761436462402f, 24.782241821289062f, 23.51317596435547f},
         {247.86302185058594f, -93.71617126464844f, -286.8681335449219f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y << ", " << c.p.z);
        expect_same_bits(lorenz_velocity(c.p), c.rate);
    }
}

TEST(LorenzVelocity, SharesOneResultThatEveryCallOverwrites)
{
    const Vec3f& first = lorenz_velocity(Vec3f(1.0f, 2.0f, 3.0f));
    const Vec3f& second = lorenz_velocity(Vec3f(0.0f, 0.0f, 5.0f));
    EXPECT_EQ(&first, &second);
    expect_same_bits(first, Vec3f(0.0f, 0.0f, -5.0f));
}

using LorenzStep = FrameDtGuard;

TEST_F(LorenzStep, RoundsIncrementsAsTheFieldStoresThem)
{
    struct Case {
        Vec3f p;
        double dt;
        Vec3f after;
    };
    // Points at which a wrong rounding changes the result: x or y increments
    // not rounded after each product, the z increment rounded to float,
    // frame_dt rounded to float before use, and others; the reference model
    // lists which wrong arithmetic each case catches.
    const Case cases[] = {
        {{-0.895662248134613f, 23.658403396606445f, 12.185415267944336f}, 1.0 / 60.0,
         {-0.82404625415802f, 23.641897201538086f, 12.1715087890625f}},
        {{-1.2659859657287598f, 23.9410400390625f, 40.834800720214844f}, 0.1,
         {-0.8248629570007324f, 23.91547966003418f, 40.65694046020508f}},
        {{-19.56491470336914f, -1.3676997423171997f, 18.578027725219727f}, 1.0 / 60.0,
         {-19.511838912963867f, -1.4602422714233398f, 18.581436157226562f}},
        {{7.5723490715026855f, 12.901727676391602f, 37.58578872680664f}, 0.1,
         {7.665613174438477f, 12.725868225097656f, 37.73606491088867f}},
        {{10.642860412597656f, -22.152009963989258f, 7.5160136222839355f}, 1.0 / 60.0,
         {10.547208786010742f, -22.043073654174805f, 7.414648532867432f}},
        {{15.483424186706543f, 12.702290534973145f, 31.131973266601562f}, 0.1,
         {15.434754371643066f, 12.626717567443848f, 31.54583168029785f}},
        {{18.73356819152832f, -13.003515243530273f, 13.944642066955566f}, 1.0 / 60.0,
         {18.641002655029297f, -12.872774124145508f, 13.83733081817627f}},
        {{1.2618694305419922f, -18.595165252685547f, 30.17121124267578f}, 0.1,
         {0.9143713712692261f, -18.549217224121094f, 30.037120819091797f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << ", " << c.p.y << ", " << c.p.z
                                        << " dt " << c.dt);
        frame_dt = c.dt;
        Vec3f p = c.p;
        lorenz_step(p);
        expect_same_bits(p, c.after);
    }
}

TEST_F(LorenzStep, KeepsTheFixedPointsExactly)
{
    const float root = 5.3851647f;  // sqrt(29) to single precision
    for (double dt : {0.0, 0.001, 1.0 / 60.0, 0.05, 0.1}) {
        for (float sign : {1.0f, -1.0f}) {
            SCOPED_TRACE(testing::Message() << "dt " << dt << " sign " << sign);
            frame_dt = dt;
            const Vec3f fixed(sign * root, sign * root, 29.0f);
            Vec3f p = fixed;
            for (int i = 0; i < 100; ++i) {
                lorenz_step(p);
            }
            expect_same_bits(p, fixed);
        }
    }
}

TEST_F(LorenzStep, KeepsTheOriginExactly)
{
    for (double dt : {0.0, 1.0 / 60.0, 0.1}) {
        SCOPED_TRACE(dt);
        frame_dt = dt;
        Vec3f p;
        lorenz_step(p);
        expect_same_bits(p, Vec3f(0.0f, 0.0f, 0.0f));
    }
}

TEST_F(LorenzStep, SlidesDownTheZAxisTowardTheOrigin)
{
    // 100 s of 0.1 s steps is 2.5 units of flow time: z falls by about e^-2.5.
    frame_dt = 0.1;
    Vec3f p(0.0f, 0.0f, 5.0f);
    for (int i = 0; i < 1000; ++i) {
        lorenz_step(p);
    }
    EXPECT_EQ(bits_of(p.x), 0u);
    EXPECT_EQ(bits_of(p.y), 0u);
    EXPECT_NEAR(p.z, 0.41, 0.005);
}

TEST_F(LorenzStep, LeavesTheRateOfThePointBeforeItsStep)
{
    const Vec3f points[] = {{1.0f, 2.0f, 3.0f}, {-7.25f, 3.5f, 20.0f}, {12.0f, -4.0f, 0.5f}};
    frame_dt = 0.1;
    // The reference stays valid; the step must write through the same object.
    const Vec3f& shared = lorenz_velocity(Vec3f(9.0f, 9.0f, 9.0f));
    for (const Vec3f& point : points) {
        const Vec3f rate_before = lorenz_velocity(point);
        lorenz_velocity(Vec3f(9.0f, 9.0f, 9.0f));
        Vec3f p = point;
        lorenz_step(p);
        expect_same_bits(shared, rate_before);
    }
}

using StepParticles = FrameDtGuard;

TEST_F(StepParticles, ZeroTimeStepKeepsPositionsButRewritesTheRate)
{
    restore_seeded_cloud();
    frame_dt = 0.0;
    const Vec3f last_rate = lorenz_velocity(particles[PARTICLE_COUNT - 1].position);
    const Vec3f& shared = lorenz_velocity(Vec3f(1.0f, 2.0f, 3.0f));
    step_particles();
    for (int i = 0; i < PARTICLE_COUNT; ++i) {
        SCOPED_TRACE(i);
        expect_same_bits(particles[i].position, seeded_cloud()[i].position);
        ASSERT_FALSE(HasFailure());
    }
    // The rate left behind is that of the last record.
    expect_same_bits(shared, last_rate);
}

TEST_F(StepParticles, StepsEveryRecordAsLorenzStepDoes)
{
    restore_seeded_cloud();
    frame_dt = 0.1;
    // Put some records where the rounding cases of the single step live.
    particles[0].position = Vec3f(-1.2659859657287598f, 23.9410400390625f, 40.834800720214844f);
    particles[2500].position = Vec3f(15.483424186706543f, 12.702290534973145f, 31.131973266601562f);
    const Vec3f last_rate = lorenz_velocity(particles[PARTICLE_COUNT - 1].position);
    std::vector<Vec3f> expected;
    for (const Particle& particle : particles) {
        Vec3f p = particle.position;
        lorenz_step(p);
        expected.push_back(p);
    }
    const Vec3f& shared = lorenz_velocity(Vec3f(1.0f, 2.0f, 3.0f));
    step_particles();
    // The last record's rate, taken before its step.
    expect_same_bits(shared, last_rate);
    for (int i = 0; i < PARTICLE_COUNT; ++i) {
        SCOPED_TRACE(i);
        expect_same_bits(particles[i].position, expected[i]);
        ASSERT_FALSE(HasFailure());
    }
    expect_same_bits(particles[0].position,
                     Vec3f(-0.8248629570007324f, 23.91547966003418f, 40.65694046020508f));
    // The colours are never touched by the flow.
    EXPECT_EQ(bits_of(particles[PARTICLE_COUNT - 1].colour.b),
              bits_of(seeded_cloud()[PARTICLE_COUNT - 1].colour.b));
}

TEST_F(StepParticles, LongRunIsTheSameOnEveryBuild)
{
    // A fingerprint of the whole cloud after 600 frames of mixed lengths,
    // from the seeded state. Every build (Debug, Release, GCC, Clang) must
    // agree bit for bit with the reference model.
    restore_seeded_cloud();
    const double frame_lengths[] = {1.0 / 60.0, 0.1, 0.0333, 0.004};
    for (int frame = 0; frame < 600; ++frame) {
        frame_dt = frame_lengths[frame % 4];
        step_particles();
    }
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over the position bits
    for (const Particle& particle : particles) {
        for (float c : {particle.position.x, particle.position.y, particle.position.z}) {
            std::uint32_t word = bits_of(c);
            for (int byte = 0; byte < 4; ++byte) {
                hash ^= (word >> (8 * byte)) & 0xFFu;
                hash *= 1099511628211ull;
            }
        }
    }
    EXPECT_EQ(hash, 0x821f986218f0919eull);
}
