// The view and projection maths of the camera: the view matrix of a pose
// and the frustum of a drawable, as plain numbers (no GL).
#include "camera/camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Entry (row, column) of a matrix in the column-major order of the GL.
double at(const ViewMatrix& m, int row, int column)
{
    return m[column * 4 + row];
}

struct Rows {
    double r[4][4];
};

void expect_rows_near(const ViewMatrix& m, const Rows& expected, double relative, double absolute)
{
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            const double e = expected.r[row][column];
            EXPECT_NEAR(at(m, row, column), e, relative * std::fabs(e) + absolute)
                << "row " << row << ", column " << column;
        }
    }
}

// ------------------------------------------------------------ view_matrix

TEST(ViewMatrix, KnownPoses)
{
    const double h = std::sqrt(0.5);
    struct Case {
        const char* name;
        Quaternion orientation;
        Vec3 position;
        Rows expected;
        double relative, absolute;
    };
    const Case cases[] = {
        // Six significant digits (scripts/lorenz-reference prints them), from
        // the start-up pose, which is not of unit length and is used as it stands.
        {"start-up pose",
         Quaternion(0.297366, 0.25144, 0.208243, 0.89721),
         Vec3(19.5203, 16.5588, 268.969),
         {{{-0.696702, 0.638321, 0.327340, -85.0144},
           {-0.428878, -0.736416, 0.523215, -120.163},
           {0.575038, 0.224136, 0.786825, -226.568},
           {0, 0, 0, 1}}},
         6e-6,
         0},
        {"identity: down -z, +y up, moved by minus the position",
         Quaternion(1, 0, 0, 0),
         Vec3(1.5, -2.25, 40),
         {{{1, 0, 0, -1.5}, {0, 1, 0, 2.25}, {0, 0, 1, -40}, {0, 0, 0, 1}}},
         0,
         0},
        {"unnormalised identity scales the matrix",
         Quaternion(2, 0, 0, 0),
         Vec3(1.5, -2.25, 40),
         {{{4, 0, 0, -6}, {0, 4, 0, 9}, {0, 0, 4, -160}, {0, 0, 0, 1}}},
         0,
         0},
        // The camera's x axis is world +y: world +y appears on the right.
        {"quarter turn about z",
         Quaternion(h, 0, 0, h),
         Vec3(1, 2, 3),
         {{{0, 1, 0, -2}, {-1, 0, 0, 1}, {0, 0, 1, -3}, {0, 0, 0, 1}}},
         0,
         1e-15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_rows_near(view_matrix(c.position, c.orientation), c.expected, c.relative, c.absolute);
    }
}

// The eye sits at the camera position, and a point ahead of a unit camera
// lies on the eye's -z axis at its distance.
TEST(ViewMatrix, CameraPositionIsTheEyeOrigin)
{
    struct Case {
        Quaternion orientation;
        Vec3 position;
    };
    const Case cases[] = {
        {normalized(Quaternion(0.297366, 0.25144, 0.208243, 0.89721)), Vec3(19.5203, 16.5588, 268.969)},
        {Quaternion(Vec3(1, 2, 3), 2.5), Vec3(-100, 50, 7)},
        {Quaternion(Vec3(-1, 0.5, 0), -1.0), Vec3(0.25, -3000, 12)},
        {Quaternion(Vec3(0, 0, 1), PI), Vec3(0, 0, -500)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position.x << ", " << c.position.y << ", "
                                        << c.position.z);
        const ViewMatrix m = view_matrix(c.position, c.orientation);

        const Matrix3 axes = to_matrix(c.orientation);
        const Vec3 view(-axes.m[2], -axes.m[5], -axes.m[8]);
        const double distance = 25.0;
        const Vec3 ahead = c.position + view * distance;
        const double scale =
            std::fabs(c.position.x) + std::fabs(c.position.y) + std::fabs(c.position.z) + 25.0;
        const double tolerance = 1e-13 * scale;
        for (int row = 0; row < 3; ++row) {
            const double eye = at(m, row, 0) * c.position.x + at(m, row, 1) * c.position.y +
                               at(m, row, 2) * c.position.z + at(m, row, 3);
            EXPECT_NEAR(eye, 0.0, tolerance) << "row " << row;
            const double seen = at(m, row, 0) * ahead.x + at(m, row, 1) * ahead.y +
                                at(m, row, 2) * ahead.z + at(m, row, 3);
            EXPECT_NEAR(seen, row == 2 ? -distance : 0.0, tolerance) << "row " << row;
        }
    }
}

// ------------------------------------------------------------ frustum

struct ExtentCase {
    const char* name;
    int width, height;
};

// Whatever the size, the near rectangle keeps the drawable's aspect ratio
// and its half-diagonal is near_plane * sin 45 degrees.
TEST(FrustumHalfExtents, KeepAspectAndHalfDiagonal)
{
    const double half_diagonal = 0.1 * std::sin(PI / 4);
    const ExtentCase cases[] = {
        {"first window", 800, 500},
        {"square", 500, 500},
        {"one pixel", 1, 1},
        {"tall", 3, 4000},
        {"int squares would overflow", 50000, 30000},
        {"int square wraps to zero", 65536, 1},
        {"largest int side", 2147483647, 2147483647},
    };
    for (const ExtentCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FrustumExtents e = frustum_half_extents(c.width, c.height);
        ASSERT_TRUE(std::isfinite(e.x) && std::isfinite(e.y));
        EXPECT_NEAR(std::hypot(double(e.x), double(e.y)), half_diagonal, 2e-7 * half_diagonal);
        EXPECT_NEAR(double(e.x) / e.y, double(c.width) / c.height,
                    3e-7 * double(c.width) / c.height);
    }
}

// The figures scripts/lorenz-reference prints.
TEST(FrustumHalfExtents, KnownSizes)
{
    const FrustumExtents first = frustum_half_extents(800, 500);
    EXPECT_NEAR(first.x, 0.0599625, 5e-8);
    EXPECT_NEAR(first.y, 0.0374766, 5e-8);

    // A square drawable: 0.1 sin 45 / sqrt 2, which rounds to the float 0.05.
    const int squares[] = {1, 500, 1024, 50000};
    for (int side : squares) {
        SCOPED_TRACE(side);
        const FrustumExtents e = frustum_half_extents(side, side);
        EXPECT_EQ(e.x, 0.05f);
        EXPECT_EQ(e.y, 0.05f);
        EXPECT_NEAR(e.x, 0.0500000007, 1e-10);
    }
}

}  // namespace
