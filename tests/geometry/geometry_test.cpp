/*
 * Checks the geometry library's vectors, row-stored 3x3 matrices, quaternions, `shorten` and
 * stream output against hand-worked values, exact wherever the numbers allow and within stated
 * tolerances elsewhere. Local helpers compare matrices entry by entry and compute squared length
 * and conjugate, so those checks do not rest on library code. The quaternion tests pin down the
 * Hamilton product order, axis-angle construction and normalisation. The `to_matrix` tests then
 * tie quaternion product order to matrix product order, and cross-check the matrix against the
 * sandwich q v q* on 2000 random cases. The stream tests fix the text form, show that stream
 * formatting flags apply, and show that every line is flushed.
 */
#include "geometry/geometry.h"
#include "tests/support/geometry_expect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <random>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// Exact equality on all nine entries, naming the index of each mismatch; only cases whose entries
// come out exact can use it.
void expect_matrix_eq(const Matrix3& actual, const Matrix3& expected)
{
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(actual.m[i], expected.m[i]) << "entry m" << i;
    }
}

// Sum of the four squares with no square root, so the normalisation tests can compare against 1
// without a further rounding step.
double squared_length(const Quaternion& q)
{
    return q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
}

// Negates the vector part; for a unit quaternion this is its inverse, which the sandwich test
// relies on.
Quaternion conjugate(const Quaternion& q)
{
    return Quaternion(q.w, -q.x, -q.y, -q.z);
}

// Given to six digits, so its squared length is about 0.99999954, not 1; `normalized` has to
// correct that.
const Quaternion STARTUP_ORIENTATION(0.297366, 0.25144, 0.208243, 0.89721);

// ---------------------------------------------------------------- vectors

TEST(Vec3Arithmetic, SumAndScalarProductActPerComponent)
{
    const Vec3 a(1.5, -2.0, 0.25);
    const Vec3 b(-0.5, 4.0, 8.0);
    expect_vec_eq(a + b, Vec3(1.0, 2.0, 8.25));
    expect_vec_eq(b + a, Vec3(1.0, 2.0, 8.25));
    expect_vec_eq(a * 2.0, Vec3(3.0, -4.0, 0.5));
    expect_vec_eq(a * -0.5, Vec3(-0.75, 1.0, -0.125));
    // Operands are left as they were.
    expect_vec_eq(a, Vec3(1.5, -2.0, 0.25));
    expect_vec_eq(b, Vec3(-0.5, 4.0, 8.0));
}

TEST(Vec3fConstructor, KeepsFieldOrder)
{
    const Vec3f v(1.0f, -2.5f, 3.25f);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, -2.5f);
    EXPECT_EQ(v.z, 3.25f);
}

// Rows are stored first: the matrix built from 1..9 has the rows (1 2 3),
// (4 5 6), (7 8 9), so a unit vector picks out a column.
TEST(Matrix3Product, StorageIsRowByRowAndVectorsAreColumns)
{
    // Arguments are taken row by row: a unit vector picks out column 0 as (1, 4, 7), column 1 as
    // (2, 5, 8) and so on.
    const Matrix3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    struct Case {
        Vec3 v;
        Vec3 expected;
    };
    const Case cases[] = {
        {Vec3(1, 0, 0), Vec3(1, 4, 7)},
        {Vec3(0, 1, 0), Vec3(2, 5, 8)},
        {Vec3(0, 0, 1), Vec3(3, 6, 9)},
        {Vec3(1, -1, 2), Vec3(1 - 2 + 6, 4 - 5 + 12, 7 - 8 + 18)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "v = " << c.v.x << ", " << c.v.y << ", " << c.v.z);
        expect_vec_eq(m * c.v, c.expected);
    }
}

// ------------------------------------------------------------ quaternions

TEST(QuaternionProduct, HamiltonProductWithLeftOperandFirst)
{
    const Quaternion one(1, 0, 0, 0), i(0, 1, 0, 0), j(0, 0, 1, 0), k(0, 0, 0, 1);
    struct Case {
        const char* name;
        Quaternion a, b, expected;
    };
    // The last two cases give the same scalar but different vector parts, so the product does not
    // commute. First one worked: w = 1*5 - 2*6 - 3*7 - 4*8 = -60 and x = 1*6 + 2*5 + 3*8 - 4*7 =
    // 12.
    const Case cases[] = {
        {"i j = k", i, j, k},
        {"j i = -k", j, i, Quaternion(0, 0, 0, -1)},
        {"j k = i", j, k, i},
        {"k j = -i", k, j, Quaternion(0, -1, 0, 0)},
        {"k i = j", k, i, j},
        {"i k = -j", i, k, Quaternion(0, 0, -1, 0)},
        {"i i = -1", i, i, Quaternion(-1, 0, 0, 0)},
        {"1 q = q", one, Quaternion(1, 2, 3, 4), Quaternion(1, 2, 3, 4)},
        {"(1,2,3,4)(5,6,7,8)", Quaternion(1, 2, 3, 4), Quaternion(5, 6, 7, 8),
         Quaternion(-60, 12, 30, 24)},
        {"(5,6,7,8)(1,2,3,4)", Quaternion(5, 6, 7, 8), Quaternion(1, 2, 3, 4),
         Quaternion(-60, 20, 14, 32)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_quat_eq(c.a * c.b, c.expected);
    }
}

TEST(QuaternionFromAxisAngle, ZeroAngleIsTheIdentityForAnyAxis)
{
    const Vec3 axes[] = {Vec3(1, 0, 0), Vec3(0, 0, 2), Vec3(-3, 4, 12), Vec3(1e-3, 0, 0)};
    for (const Vec3& axis : axes) {
        SCOPED_TRACE(testing::Message() << axis.x << ", " << axis.y << ", " << axis.z);
        // With angle 0 the cosine is exactly 1 and the sine exactly 0, so the axis, even one as
        // short as 1e-3, leaves no trace in any component.
        const Quaternion q(axis, 0.0);
        EXPECT_EQ(q.w, 1.0);
        EXPECT_EQ(q.x, 0.0);
        EXPECT_EQ(q.y, 0.0);
        EXPECT_EQ(q.z, 0.0);
    }
}

TEST(QuaternionFromAxisAngle, AxisLengthDoesNotMatter)
{
    // The constructor normalises the axis. Dividing (0,0,2) by 2 is exact, so that pair must match
    // bit for bit; (-3,4,12) has length 13, and the divisions round, hence the 1e-16 tolerance.
    expect_quat_eq(Quaternion(Vec3(0, 0, 2), 0.7), Quaternion(Vec3(0, 0, 1), 0.7));
    expect_quat_near(Quaternion(Vec3(-3, 4, 12), 1.1), Quaternion(Vec3(-3.0 / 13, 4.0 / 13, 12.0 / 13), 1.1),
                     1e-16);
}

// A positive quarter turn is counter-clockwise seen from the axis tip.
TEST(QuaternionFromAxisAngle, PositiveAngleFollowsTheRightHandRule)
{
    struct Case {
        Vec3 axis, v, expected;
    };
    const Case cases[] = {
        {Vec3(0, 0, 1), Vec3(1, 0, 0), Vec3(0, 1, 0)},
        {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1)},
        {Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(1, 0, 0)},
        {Vec3(0, 0, -1), Vec3(1, 0, 0), Vec3(0, -1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "axis " << c.axis.x << ", " << c.axis.y << ", "
                                        << c.axis.z);
        // About +z, x goes to y; reversing the axis to -z reverses the turn, so x goes to -y.
        expect_vec_near(to_matrix(Quaternion(c.axis, PI / 2)) * c.v, c.expected, 1e-15);
    }
}

TEST(QuaternionNormalized, StartupOrientationIsShortUntilNormalised)
{
    // The tolerance brackets the six-digit value, and the EXPECT_NE proves the input is not
    // already of unit length.
    EXPECT_NEAR(squared_length(STARTUP_ORIENTATION), 0.99999954, 5e-9);
    EXPECT_NE(squared_length(STARTUP_ORIENTATION), 1.0);

    const Quaternion n = normalized(STARTUP_ORIENTATION);
    EXPECT_NEAR(squared_length(n), 1.0, 4e-16);
    // Same direction: every component scaled by one factor.
    const double k = n.w / STARTUP_ORIENTATION.w;
    EXPECT_NEAR(n.x, STARTUP_ORIENTATION.x * k, 1e-16);
    EXPECT_NEAR(n.y, STARTUP_ORIENTATION.y * k, 1e-16);
    EXPECT_NEAR(n.z, STARTUP_ORIENTATION.z * k, 1e-16);
    // The argument is left alone.
    expect_quat_eq(STARTUP_ORIENTATION, Quaternion(0.297366, 0.25144, 0.208243, 0.89721));
}

TEST(QuaternionNormalized, ScalesEachComponent)
{
    // Dividing by 2 or 0.5 is exact. Lengths 5 and 2 in the next two cases may round, so those are
    // compared within 4e-16.
    expect_quat_eq(normalized(Quaternion(2, 0, 0, 0)), Quaternion(1, 0, 0, 0));
    expect_quat_eq(normalized(Quaternion(0, 0, 0, -0.5)), Quaternion(0, 0, 0, -1));
    expect_quat_near(normalized(Quaternion(0, 3, 4, 0)), Quaternion(0, 0.6, 0.8, 0), 4e-16);
    expect_quat_near(normalized(Quaternion(1, 1, 1, 1)), Quaternion(0.5, 0.5, 0.5, 0.5), 4e-16);
}

// ------------------------------------------------------------- to_matrix

// Small integer components keep every entry exact, so the whole matrix is
// checked bit for bit, the diagonal included: it is the sum of all four
// squares, so a quaternion of squared length n gives n times a rotation.
TEST(ToMatrix, EntriesOfKnownQuaternions)
{
    struct Case {
        const char* name;
        Quaternion q;
        Matrix3 expected;
    };
    // Entries are quadratic in the components. So -1 gives the same matrix as +1, and (2,0,0,0)
    // gives four times the identity. For (1,2,3,4), m0 = 1 + 4 - 9 - 16 = -20, m1 = 2(2*3 - 1*4) =
    // 4 and m2 = 2(2*4 + 1*3) = 22.
    const Case cases[] = {
        {"identity", Quaternion(1, 0, 0, 0), Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 1)},
        {"minus identity", Quaternion(-1, 0, 0, 0), Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 1)},
        {"twice identity", Quaternion(2, 0, 0, 0), Matrix3(4, 0, 0, 0, 4, 0, 0, 0, 4)},
        {"half turn about z", Quaternion(0, 0, 0, 1), Matrix3(-1, 0, 0, 0, -1, 0, 0, 0, 1)},
        {"unnormalised quarter turn about x", Quaternion(1, 1, 0, 0),
         Matrix3(2, 0, 0, 0, 0, -2, 0, 2, 0)},
        {"unnormalised quarter turn about y", Quaternion(1, 0, 1, 0),
         Matrix3(0, 0, 2, 0, 2, 0, -2, 0, 0)},
        {"(1,2,3,4)", Quaternion(1, 2, 3, 4), Matrix3(-20, 4, 22, 20, -10, 20, 10, 28, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_matrix_eq(to_matrix(c.q), c.expected);
    }
}

TEST(ToMatrix, NegationAndTransposition)
{
    const Quaternion qs[] = {STARTUP_ORIENTATION, Quaternion(1, 2, 3, 4),
                             Quaternion(-0.3, 0.1, -0.7, 0.2), Quaternion(Vec3(1, -2, 0.5), 2.0)};
    for (const Quaternion& q : qs) {
        SCOPED_TRACE(testing::Message() << q.w << ", " << q.x << ", " << q.y << ", " << q.z);
        const Matrix3 m = to_matrix(q);
        // Every entry multiplies two components, so negating all four leaves each product
        // unchanged.
        expect_matrix_eq(to_matrix(Quaternion(-q.w, -q.x, -q.y, -q.z)), m);
        // Negating only w flips the sign of the w-times-vector terms, which form the antisymmetric
        // part, so the result is the transpose.
        const Matrix3 t = to_matrix(Quaternion(-q.w, q.x, q.y, q.z));
        expect_matrix_eq(t, Matrix3(m.m[0], m.m[3], m.m[6], m.m[1], m.m[4], m.m[7], m.m[2],
                                    m.m[5], m.m[8]));
    }
}

// For a unit q, the transposed matrix undoes the rotation.
TEST(ToMatrix, NegatedScalarGivesTheInverseOfAUnitRotation)
{
    const Quaternion q = normalized(STARTUP_ORIENTATION);
    const Vec3 v(3.0, -1.0, 7.5);
    // The transpose applied after the rotation should give v back; the normalised components
    // round, so the comparison uses 1e-14.
    const Vec3 back = to_matrix(Quaternion(-q.w, q.x, q.y, q.z)) * (to_matrix(q) * v);
    expect_vec_near(back, v, 1e-14);
}

TEST(ToMatrix, ProductOrderMatchesMatrixOrder)
{
    const Quaternion a(Vec3(1, 0, 0), PI / 2);
    const Quaternion b(Vec3(0, 1, 0), PI / 2);
    const Quaternion ab = a * b;
    const Quaternion ba = b * a;
    // The two orders differ by far more than rounding.
    EXPECT_GT(std::fabs(ab.x - ba.x) + std::fabs(ab.y - ba.y) + std::fabs(ab.z - ba.z), 0.5);

    const Vec3 vs[] = {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, 0, 1), Vec3(2, -3, 0.5)};
    for (const Vec3& v : vs) {
        SCOPED_TRACE(testing::Message() << v.x << ", " << v.y << ", " << v.z);
        // to_matrix(a*b) equals to_matrix(a) times to_matrix(b), so the right-hand factor acts on
        // the vector first.
        expect_vec_near(to_matrix(ab) * v, to_matrix(a) * (to_matrix(b) * v), 1e-15);
        expect_vec_near(to_matrix(ba) * v, to_matrix(b) * (to_matrix(a) * v), 1e-15);
    }
    // In a b, b acts first: the turn about y takes x to -z, and the turn
    // about x then takes -z to y. In b a, x stays put, then goes to -z.
    expect_vec_near(to_matrix(ab) * Vec3(1, 0, 0), Vec3(0, 1, 0), 1e-15);
    expect_vec_near(to_matrix(ba) * Vec3(1, 0, 0), Vec3(0, 0, -1), 1e-15);
}

// The matrix and the quaternion sandwich q (0, v) q* must rotate alike, over
// many axes, angles and vectors.
TEST(ToMatrix, AgreesWithQuaternionSandwichForUnitQuaternions)
{
    // A fixed seed makes every run draw the same 2000 cases, so any failure can be reproduced.
    std::mt19937 generator(20240611u);
    std::uniform_real_distribution<double> component(-1.0, 1.0);
    std::uniform_real_distribution<double> angle(-2.0 * PI, 2.0 * PI);
    std::uniform_real_distribution<double> coordinate(-100.0, 100.0);

    int checked = 0;
    while (checked < 2000) {
        const Vec3 axis(component(generator), component(generator), component(generator));
        // Near-zero axes are redrawn, because normalising them would amplify rounding. `checked`
        // advances only on accepted axes, so exactly 2000 cases are compared.
        if (axis.x * axis.x + axis.y * axis.y + axis.z * axis.z < 1e-4) {
            continue;
        }
        const Quaternion q(axis, angle(generator));
        const Vec3 v(coordinate(generator), coordinate(generator), coordinate(generator));

        const Vec3 by_matrix = to_matrix(q) * v;
        const Quaternion sandwich = q * Quaternion(0.0, v.x, v.y, v.z) * conjugate(q);

        // Coordinates reach 100 in magnitude, so every tolerance scales with |v|. The sandwich's w
        // must vanish for a pure rotation.
        const double scale = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        ASSERT_NEAR(sandwich.w, 0.0, 1e-13 * scale) << "case " << checked;
        ASSERT_NEAR(by_matrix.x, sandwich.x, 1e-13 * scale) << "case " << checked;
        ASSERT_NEAR(by_matrix.y, sandwich.y, 1e-13 * scale) << "case " << checked;
        ASSERT_NEAR(by_matrix.z, sandwich.z, 1e-13 * scale) << "case " << checked;
        // A rotation keeps lengths.
        const double length = std::sqrt(by_matrix.x * by_matrix.x + by_matrix.y * by_matrix.y +
                                        by_matrix.z * by_matrix.z);
        ASSERT_NEAR(length, scale, 1e-13 * scale) << "case " << checked;
        ++checked;
    }
}

// ----------------------------------------------------------------- shorten

TEST(Shorten, DropsTheLengthByTheAmountOrStopsAtZero)
{
    struct Case {
        const char* name;
        Vec3 v;
        float amount;
        Vec3 expected;
        // A tolerance of 0 selects exact comparison in the loop below.
        double tolerance;  // 0: bit for bit
    };
    // For (3,4,0) by 1: the length 5 becomes 4, a factor of 0.8, giving (2.4, 3.2, 0). In the last
    // case the double 0.1 lies below 0.1f, so the amount exceeds the length and the vector clamps
    // to zero.
    const Case cases[] = {
        {"(3,4,0) by 1", Vec3(3, 4, 0), 1.0f, Vec3(2.4, 3.2, 0), 1e-15},
        {"direction kept", Vec3(-6, 0, 8), 5.0f, Vec3(-3, 0, 4), 1e-15},
        {"amount equal to the length", Vec3(3, 4, 0), 5.0f, Vec3(0, 0, 0), 0},
        {"amount beyond the length", Vec3(3, 4, 0), 6.0f, Vec3(0, 0, 0), 0},
        {"zero vector, zero amount", Vec3(0, 0, 0), 0.0f, Vec3(0, 0, 0), 0},
        {"zero vector, positive amount", Vec3(0, 0, 0), 2.0f, Vec3(0, 0, 0), 0},
        {"zero amount keeps the vector", Vec3(0, 0, -2), 0.0f, Vec3(0, 0, -2), 0},
        // The amount is a float: 0.1f is a little above 0.1, and it is the
        // float that comes off, not the decimal.
        {"float amount", Vec3(0, 0, 1), 0.1f, Vec3(0, 0, 1.0 - static_cast<double>(0.1f)), 0},
        {"double length just below the float amount", Vec3(0, 0.1, 0), 0.1f, Vec3(0, 0, 0), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vec3 v = c.v;
        shorten(v, c.amount);
        if (c.tolerance == 0) {
            expect_vec_eq(v, c.expected);
        } else {
            expect_vec_near(v, c.expected, c.tolerance);
        }
    }
}

TEST(Shorten, ZeroedVectorHasPositiveZeros)
{
    // Scaling -1 by zero would give -0.0. The checks below require +0.0 in every component when
    // the amount exceeds the length.
    Vec3 v(-1, -1, -1);
    shorten(v, 10.0f);
    EXPECT_FALSE(std::signbit(v.x));
    EXPECT_FALSE(std::signbit(v.y));
    EXPECT_FALSE(std::signbit(v.z));
}

// ------------------------------------------------------------ stream output

// Counts the flushes that reach the buffer, to tell std::endl from '\n'.
class CountingBuffer : public std::stringbuf {
public:
    int flushes = 0;

protected:
    // Every flush of the stream, std::endl included, calls sync on its buffer, so this counter
    // counts flushes.
    int sync() override
    {
        ++flushes;
        return std::stringbuf::sync();
    }
};

TEST(StreamOutput, StartupPoseText)
{
    std::ostringstream out;
    // Both are printed at the stream's default six significant digits, each under its own label
    // line, with tab-separated components.
    out << Vec3(19.5203, 16.5588, 268.969) << STARTUP_ORIENTATION;
    EXPECT_EQ(out.str(),
              "vector:\n"
              "[19.5203,\t16.5588,\t268.969]\n"
              "quaternion:\n"
              "[0.297366,\t0.25144,\t0.208243,\t0.89721]\n");
}

TEST(StreamOutput, FieldOrderAndDefaultNumberForm)
{
    struct Case {
        const char* name;
        std::string (*write)();
        const char* expected;
    };
    const Case cases[] = {
        {"vector", [] {
             std::ostringstream out;
             out << Vec3(1.5, -2, 0.25);
             return out.str();
         },
         "vector:\n[1.5,\t-2,\t0.25]\n"},
        {"quaternion", [] {
             std::ostringstream out;
             out << Quaternion(1, 2, 3, 4);
             return out.str();
         },
         "quaternion:\n[1,\t2,\t3,\t4]\n"},
        {"six significant digits", [] {
             std::ostringstream out;
             out << Vec3(1.0 / 3.0, 1234567.0, -0.000012345678);
             return out.str();
         },
         "vector:\n[0.333333,\t1.23457e+06,\t-1.23457e-05]\n"},
        {"stream formatting applies", [] {
             std::ostringstream out;
             // The caller's fixed notation and precision of 2 carry through to every component;
             // 0.125 prints as 0.12.
             out << std::fixed << std::setprecision(2) << Quaternion(0.5, -1, 0.125, 2);
             return out.str();
         },
         "quaternion:\n[0.50,\t-1.00,\t0.12,\t2.00]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.write(), c.expected);
    }
}

TEST(StreamOutput, EachLineIsFlushedAndOutputsChain)
{
    CountingBuffer buffer;
    std::ostream out(&buffer);

    // Each value writes two lines and flushes twice, returning the same stream: 2 flushes after
    // the vector, and 6 once a quaternion and another vector follow.
    std::ostream& after_vector = out << Vec3(1, 2, 3);
    EXPECT_EQ(&after_vector, &out);
    EXPECT_EQ(buffer.flushes, 2);

    std::ostream& after_both = out << Quaternion(1, 0, 0, 0) << Vec3(0, 0, 0);
    EXPECT_EQ(&after_both, &out);
    EXPECT_EQ(buffer.flushes, 6);
    EXPECT_EQ(buffer.str(),
              "vector:\n[1,\t2,\t3]\nquaternion:\n[1,\t0,\t0,\t0]\nvector:\n[0,\t0,\t0]\n");
}

}  // namespace
