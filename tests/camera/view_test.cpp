// The camera's hand-over to the GL in a real context: the view matrix that
// draw_frame loads, the cleared frame, and the viewport and projection that
// reshape sets.
#include "camera/camera_gl.h"
#include "scene/scene_drawing.h"
#include "tests/camera/camera_reset.h"
#include "tests/support/gl_context.h"
#include "tests/support/scene_drawing_ready.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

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

// draw_frame draws the scene too, which needs GLUT and the entry points
// ready; the sprites are drawn untextured.
class DrawFrameTest : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        ASSERT_TRUE(ready_for_scene_drawing()) << "GLUT or the point parameters could not be prepared";
        particle_texture = 0;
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

// The matrix reaching the GL is view_matrix of the current pose, loaded in
// place of whatever the model-view matrix held, whichever matrix was
// current; the projection is left alone.
TEST_F(DrawFrameTest, LoadsTheViewMatrixOfThePoseIntoTheModelView)
{
    const Quaternion turned(Vec3(1, 2, 3), 2.5);
    const Vec3 position(-100, 50, 7);
    struct Case {
        const char* name;
        Quaternion orientation;
        Vec3 position;
    };
    const Case cases[] = {
        {"start-up pose", camera_orientation, camera_position},
        {"turned and moved", turned, position},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        camera_orientation = c.orientation;
        camera_position = c.position;

        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslated(5, 6, 7);
        glRotated(30, 1, 1, 0);
        glMatrixMode(GL_PROJECTION);
        const std::vector<double> projection = read_matrix(GL_PROJECTION_MATRIX);

        draw_frame();

        EXPECT_EQ(matrix_mode(), GL_MODELVIEW);
        const ViewMatrix expected = view_matrix(c.position, c.orientation);
        // The GL keeps matrices in single precision: each entry is the
        // double rounded to float.
        const std::vector<double> loaded = read_matrix(GL_MODELVIEW_MATRIX);
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(loaded[i], static_cast<double>(static_cast<float>(expected[i]))) << "entry " << i;
        }
        EXPECT_EQ(read_matrix(GL_PROJECTION_MATRIX), projection);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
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

    // A symmetric frustum between the near plane at 0.1 and the far plane
    // at 10000, nothing else.
    double p[16];
    read_gl_matrix(GL_PROJECTION_MATRIX, p);
    const double n = 0.1f, f = 10000.0;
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
