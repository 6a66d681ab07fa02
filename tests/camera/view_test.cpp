#include "app/graphics_setup.h"
#include "camera/camera.h"
#include "scene/scene_drawing.h"
#include "tests/camera/camera_reset.h"
#include "tests/support/gl_context.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;

// Entry (row, column) of a GL matrix read back in column-major order.
double at(const double m[16], int row, int column)
{
    return m[column * 4 + row];
}

struct Rows {
    double r[4][4];
};

void expect_rows_near(const double m[16], const Rows& expected, double relative,
                      double absolute)
{
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            const double e = expected.r[row][column];
            EXPECT_NEAR(at(m, row, column), e, relative * std::fabs(e) + absolute)
                << "row " << row << ", column " << column;
        }
    }
}

std::vector<int> read_viewport()
{
    GLint v[4] = {-1, -1, -1, -1};
    glGetIntegerv(GL_VIEWPORT, v);
    return {v[0], v[1], v[2], v[3]};
}

std::vector<double> read_matrix(GLenum which)
{
    double m[16];
    read_gl_matrix(which, m);
    return std::vector<double>(m, m + 16);
}

GLint matrix_mode()
{
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    return mode;
}

// ------------------------------------------------------------- draw_frame

// draw_frame draws the scene too, which needs GLUT ready and the graphics
// set-up done once in this context.
class DrawFrameTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        static const bool ready = [] {
            const bool teapot = prepare_teapot();
            init_graphics(0, nullptr);
            return teapot;
        }();
        ASSERT_TRUE(ready) << "GLUT could not be prepared";
        reshape(surface->w, surface->h);
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    void TearDown() override
    {
        glClearColor(0, 0, 0, 0);
        glClearDepth(1.0);
    }

    CameraReset reset_;
};

TEST_F(DrawFrameTest, ViewMatrixOfKnownPoses)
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
        // Six significant digits, from the start-up pose, which is not of
        // unit length and is used as it stands.
        {"start-up pose",
         camera_orientation,
         camera_position,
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
         2e-7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera_orientation = c.orientation;
        camera_position = c.position;
        draw_frame();
        double m[16];
        read_gl_matrix(GL_MODELVIEW_MATRIX, m);
        expect_rows_near(m, c.expected, c.relative, c.absolute);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// The eye sits at the camera position, and a point ahead of a unit camera
// lies on the eye's -z axis at its distance.
TEST_F(DrawFrameTest, CameraPositionIsTheEyeOrigin)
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
        camera_orientation = c.orientation;
        camera_position = c.position;
        draw_frame();
        double m[16];
        read_gl_matrix(GL_MODELVIEW_MATRIX, m);

        const Matrix3 axes = to_matrix(c.orientation);
        const Vec3 view(-axes.m[2], -axes.m[5], -axes.m[8]);
        const double distance = 25.0;
        const Vec3 ahead = c.position + view * distance;
        const double scale =
            std::fabs(c.position.x) + std::fabs(c.position.y) + std::fabs(c.position.z) + 25.0;
        const double tolerance = 3e-7 * scale;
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

// The view replaces whatever the model-view matrix held, whichever matrix
// was current, and leaves the projection alone.
TEST_F(DrawFrameTest, LoadsRatherThanMultipliesIntoTheModelView)
{
    camera_orientation = Quaternion(1, 0, 0, 0);
    camera_position = Vec3(1, 2, 3);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(5, 6, 7);
    glRotated(30, 1, 1, 0);
    glMatrixMode(GL_PROJECTION);
    const std::vector<double> projection = read_matrix(GL_PROJECTION_MATRIX);

    draw_frame();

    EXPECT_EQ(matrix_mode(), GL_MODELVIEW);
    double m[16];
    read_gl_matrix(GL_MODELVIEW_MATRIX, m);
    expect_rows_near(m, {{{1, 0, 0, -1}, {0, 1, 0, -2}, {0, 0, 1, -3}, {0, 0, 0, 1}}}, 0, 0);
    EXPECT_EQ(read_matrix(GL_PROJECTION_MATRIX), projection);
}

// Both the colour and the depth buffer start each frame cleared. The
// corner pixel is far from the teapot and the particles at the origin.
TEST_F(DrawFrameTest, ClearsColourAndDepth)
{
    glClearColor(1, 0, 0, 1);
    glClearDepth(0.25);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);

    draw_frame();

    GLubyte pixel[4] = {1, 1, 1, 1};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 0);

    GLint depth_bits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depth_bits);
    if (depth_bits > 0) {
        GLfloat depth = 0.0f;
        glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
        EXPECT_EQ(depth, 1.0f);
    }
}

// --------------------------------------------------------------- reshape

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

class ReshapeTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        reshape(surface->w, surface->h);
    }
    void TearDown() override { reshape(surface->w, surface->h); }

    // The half-extents the projection stands for: for glFrustum the first
    // diagonal entries are 2n / (r - l) = n / x and 2n / (t - b) = n / y.
    static FrustumExtents extents_from_projection()
    {
        double p[16];
        read_gl_matrix(GL_PROJECTION_MATRIX, p);
        const double n = near_plane;
        FrustumExtents e;
        e.x = static_cast<float>(n / p[0]);
        e.y = static_cast<float>(n / p[5]);
        return e;
    }
};

TEST_F(ReshapeTest, FirstWindowViewportAndFrustum)
{
    reshape(800, 500);
    EXPECT_EQ(read_viewport(), (std::vector<int>{0, 0, 800, 500}));
    EXPECT_EQ(matrix_mode(), GL_MODELVIEW);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const FrustumExtents e = extents_from_projection();
    EXPECT_NEAR(e.x, 0.0599625, 5e-8);
    EXPECT_NEAR(e.y, 0.0374766, 5e-8);

    // A symmetric frustum between the near and far planes, nothing else.
    double p[16];
    read_gl_matrix(GL_PROJECTION_MATRIX, p);
    const double n = near_plane, f = far_plane;
    EXPECT_EQ(p[1], 0.0);
    EXPECT_EQ(p[4], 0.0);
    EXPECT_EQ(p[8], 0.0);
    EXPECT_EQ(p[9], 0.0);
    EXPECT_NEAR(p[10], -(f + n) / (f - n), 2e-7);
    EXPECT_EQ(p[11], -1.0);
    EXPECT_NEAR(p[14], -2 * f * n / (f - n), 2e-8);
    EXPECT_EQ(p[15], 0.0);
}

TEST_F(ReshapeTest, SquareDrawable)
{
    reshape(600, 600);
    EXPECT_EQ(read_viewport(), (std::vector<int>{0, 0, 600, 600}));
    const FrustumExtents e = extents_from_projection();
    EXPECT_NEAR(e.x, 0.0500000007, 1e-8);
    EXPECT_NEAR(e.y, 0.0500000007, 1e-8);
}

// Sizes whose squares do not fit an int still give the right frustum.
TEST_F(ReshapeTest, HugeDrawable)
{
    const ExtentCase cases[] = {
        {"square", 50000, 50000},
        {"wide", 50000, 30000},
    };
    for (const ExtentCase& c : cases) {
        SCOPED_TRACE(c.name);
        reshape(c.width, c.height);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        double p[16];
        read_gl_matrix(GL_PROJECTION_MATRIX, p);
        // Aspect: (n / y) / (n / x) = x / y.
        EXPECT_NEAR(p[5] / p[0], double(c.width) / c.height, 1e-6);
        const FrustumExtents e = extents_from_projection();
        const double half_diagonal = 0.1 * std::sin(PI / 4);
        EXPECT_NEAR(e.x, half_diagonal * c.width / std::hypot(double(c.width), c.height), 1e-8);
        EXPECT_NEAR(e.y, half_diagonal * c.height / std::hypot(double(c.width), c.height), 1e-8);
    }
}

TEST_F(ReshapeTest, SameSizeAgainGivesTheSameState)
{
    reshape(1024, 300);
    const std::vector<int> viewport = read_viewport();
    const std::vector<double> projection = read_matrix(GL_PROJECTION_MATRIX);
    reshape(1024, 300);
    EXPECT_EQ(read_viewport(), viewport);
    EXPECT_EQ(read_matrix(GL_PROJECTION_MATRIX), projection);
}

// An empty drawable keeps the last viewport and projection; nothing is
// divided by zero and the GL reports no error.
TEST_F(ReshapeTest, EmptyDrawableKeepsTheLastProjection)
{
    const ExtentCase cases[] = {
        {"zero width", 0, 500},   {"zero height", 800, 0},      {"both zero", 0, 0},
        {"negative width", -5, 500}, {"negative height", 800, -1},
    };
    for (const ExtentCase& c : cases) {
        SCOPED_TRACE(c.name);
        reshape(640, 480);
        const std::vector<int> viewport = read_viewport();
        const std::vector<double> projection = read_matrix(GL_PROJECTION_MATRIX);
        glMatrixMode(GL_TEXTURE);

        reshape(c.width, c.height);

        EXPECT_EQ(read_viewport(), viewport);
        EXPECT_EQ(read_matrix(GL_PROJECTION_MATRIX), projection);
        EXPECT_EQ(matrix_mode(), GL_MODELVIEW);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// Only the viewport and the projection change; the model-view matrix is the
// one current afterwards, as drawing expects.
TEST_F(ReshapeTest, LeavesTheModelViewAloneAndCurrent)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(1, 2, 3);
    const std::vector<double> model_view = read_matrix(GL_MODELVIEW_MATRIX);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glTranslated(9, 9, 9);

    reshape(320, 200);

    EXPECT_EQ(matrix_mode(), GL_MODELVIEW);
    EXPECT_EQ(read_matrix(GL_MODELVIEW_MATRIX), model_view);
    // The projection was replaced, not multiplied: no trace of the translation.
    double p[16];
    read_gl_matrix(GL_PROJECTION_MATRIX, p);
    EXPECT_EQ(p[12], 0.0);
    EXPECT_EQ(p[13], 0.0);
}

}  // namespace
