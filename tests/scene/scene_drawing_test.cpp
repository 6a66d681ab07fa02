// The scene drawing in a real GL context: the state it leaves, the points it
// sends (read back through GL's feedback mode) and the pixels it produces.
#include "scene/particles.h"
#include "scene/scene_drawing.h"
#include "scene/texture.h"
#include "tests/scene/image_files.h"
#include "tests/support/gl_context.h"
#include "tests/support/scene_drawing_ready.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Field position of particles that must not show: ten times it lies behind
// the eye of every view set up here, so they are clipped away.
const Vec3f PARKED(0.0f, 0.0f, 100.0f);

// The largest point size of the implementation, as the point-size-max state
// holds it before anything of ours has written it. Read once per test
// program, before the first draw.
float initial_point_size_max = 0.0f;

struct Pixel {
    int r, g, b;
};

// Square sprite textures, made by the program's own loader from a BMP file
// with an alpha channel; texel (i, j) from a function of its centre's
// distance from the middle, 0 at the middle and 1 at the middle of an edge.
template <typename Texel>
GLuint make_texture(int size, Texel texel)
{
    Picture picture{size, size, {}};
    for (int row = 0; row < size; ++row) {
        for (int column = 0; column < size; ++column) {
            const double dx = (column + 0.5) / size - 0.5;
            const double dy = (row + 0.5) / size - 0.5;
            picture.pixels.push_back(texel(2.0 * std::sqrt(dx * dx + dy * dy)));
        }
    }
    TempDir dir;
    const std::string file = dir.file("sprite.bmp");
    write_bmp32_alpha(file, picture);
    const GLuint texture = load_texture(file.c_str());
    EXPECT_NE(texture, 0u) << "the sprite file did not load";
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

class SceneDrawing : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        static bool first = true;
        if (first) {
            first = false;
            glGetFloatv(GL_POINT_SIZE_MAX_ARB, &initial_point_size_max);
        }
        // The drawing calls the extension through the program's pointers.
        ASSERT_TRUE(ready_for_scene_drawing());

        glViewport(0, 0, surface->w, surface->h);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        for (Particle& particle : particles) {
            particle.position = PARKED;
            particle.colour = {1.0f, 1.0f, 1.0f};
        }
    }

    void TearDown() override
    {
        glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
        textures.clear();
        particle_texture = 0;
    }

    GLuint use_texture(GLuint texture)
    {
        textures.push_back(texture);
        particle_texture = texture;
        return texture;
    }

    // A uniform texture of one colour and alpha.
    GLuint use_plain_texture(std::uint8_t grey, std::uint8_t alpha)
    {
        const Rgba texel{grey, grey, grey, alpha};
        return use_texture(make_texture(8, [&texel](double) { return texel; }));
    }

    // The eye at the origin looking down -z, 90 degrees from top to bottom.
    void look_down_minus_z()
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(90.0, static_cast<double>(surface->w) / surface->h, 1.0, 5000.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    std::vector<Pixel> read_frame()
    {
        glFinish();
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(surface->w) * surface->h * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, surface->w, surface->h, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        std::vector<Pixel> pixels;
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            pixels.push_back({bytes[i], bytes[i + 1], bytes[i + 2]});
        }
        return pixels;
    }

    Pixel pixel(const std::vector<Pixel>& frame, int x, int y) const
    {
        return frame[static_cast<std::size_t>(y) * surface->w + x];
    }

    // Lit pixels along row y.
    int lit_in_row(const std::vector<Pixel>& frame, int y) const
    {
        int lit = 0;
        for (int x = 0; x < surface->w; ++x) {
            const Pixel p = pixel(frame, x, y);
            lit += p.r + p.g + p.b > 0;
        }
        return lit;
    }

    void clear_to(float grey)
    {
        glClearColor(grey, grey, grey, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    std::vector<GLuint> textures;
};

float get_float(GLenum name)
{
    GLfloat value = -1.0f;
    glGetFloatv(name, &value);
    return value;
}

}  // namespace

TEST_F(SceneDrawing, LeavesOnlyTheLastingPointStateBehind)
{
    const GLuint texture = use_plain_texture(255, 255);
    particles[PARTICLE_COUNT - 1].colour = {0.25f, 1.5f, 0.875f};
    look_down_minus_z();
    clear_to(0.0f);

    draw_scene();

    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The enables are undone...
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_POINT_SPRITE_ARB));
    // ...the current colour is the last particle's, passed on unclamped, with alpha 1...
    GLfloat colour[4] = {};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 0.25f);
    EXPECT_EQ(colour[1], 1.5f);
    EXPECT_EQ(colour[2], 0.875f);
    EXPECT_EQ(colour[3], 1.0f);
    // ...and the point parameters, blending and texture stay as set.
    GLfloat attenuation[3] = {};
    glGetFloatv(GL_POINT_DISTANCE_ATTENUATION_ARB, attenuation);
    EXPECT_EQ(attenuation[0], 0.0001f);
    EXPECT_EQ(attenuation[1], 0.005f);
    EXPECT_EQ(attenuation[2], 0.001f);
    EXPECT_EQ(get_float(GL_POINT_SIZE_MIN_ARB), 1.0f);
    EXPECT_EQ(get_float(GL_POINT_SIZE_MAX_ARB), 100000.0f);
    EXPECT_EQ(get_float(GL_POINT_FADE_THRESHOLD_SIZE_ARB), 10.0f);
    GLint replace = GL_FALSE;
    glGetTexEnviv(GL_POINT_SPRITE_ARB, GL_COORD_REPLACE_ARB, &replace);
    EXPECT_EQ(replace, GL_TRUE);
    GLint bound = 0, source = 0, destination = 0, environment = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &environment);
    EXPECT_EQ(static_cast<GLuint>(bound), texture);
    EXPECT_EQ(source, GL_SRC_ALPHA);
    EXPECT_EQ(destination, GL_ONE);
    EXPECT_EQ(environment, GL_MODULATE);
    // The matrices are the caller's as before.
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
}

TEST_F(SceneDrawing, PointSizeIsTheImplementationMaximumOnEveryPass)
{
    ASSERT_GT(initial_point_size_max, 1.0f);
    use_plain_texture(255, 255);
    look_down_minus_z();

    struct Pass {
        const char* when;
        bool max_state_at_clamp;
    };
    const Pass passes[] = {
        {"first pass", false},
        {"second pass", false},
        {"third pass", false},
        // The state our own passes write, found in a context kept across a resize.
        {"with the size maximum at 100000 beforehand", true},
    };
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.when);
        if (pass.max_state_at_clamp) {
            glPointParameterfARB(GL_POINT_SIZE_MAX_ARB, 100000.0f);
        }
        glPointSize(3.0f);
        draw_particles();
        EXPECT_EQ(get_float(GL_POINT_SIZE), initial_point_size_max);
    }
}

TEST_F(SceneDrawing, SendsEveryParticleInOrderAsOneColouredPoint)
{
    use_plain_texture(255, 255);
    // One window pixel per world unit, the origin in the middle.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-surface->w / 2.0, surface->w / 2.0, -surface->h / 2.0, surface->h / 2.0, -100.0,
            100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    for (int i = 0; i < PARTICLE_COUNT; ++i) {
        particles[i].position = Vec3f(((i % 100) - 50) * 0.5f, ((i / 100) - 25) * 0.5f, 0.0f);
        particles[i].colour = {(i % 256) / 255.0f, ((i / 256) % 256) / 255.0f, 0.5f};
    }
    particles[7].position = Vec3f(1.0f, -2.0f, 0.5f);

    std::vector<GLfloat> buffer(PARTICLE_COUNT * 8 + 64);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw_particles();
    const GLint used = glRenderMode(GL_RENDER);
    ASSERT_GT(used, 0);

    // Each point: its token, then window x, y, z and the colour r, g, b, a.
    int points = 0;
    for (GLint at = 0; at < used; at += 8) {
        ASSERT_EQ(buffer[at], static_cast<GLfloat>(GL_POINT_TOKEN)) << "at " << at;
        ASSERT_LT(points, PARTICLE_COUNT);
        const Particle& particle = particles[points];
        SCOPED_TRACE(points);
        EXPECT_NEAR(buffer[at + 1], surface->w / 2.0 + 10.0 * particle.position.x, 1e-3);
        EXPECT_NEAR(buffer[at + 2], surface->h / 2.0 + 10.0 * particle.position.y, 1e-3);
        EXPECT_EQ(buffer[at + 4], particle.colour.r);
        EXPECT_EQ(buffer[at + 5], particle.colour.g);
        EXPECT_EQ(buffer[at + 6], particle.colour.b);
        EXPECT_EQ(buffer[at + 7], 1.0f);
        ++points;
        if (HasFailure()) {
            break;
        }
    }
    EXPECT_EQ(points, PARTICLE_COUNT);
}

TEST_F(SceneDrawing, DrawsTheWhiteTeapotBeforeTheParticles)
{
    use_plain_texture(255, 255);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-100.0, 100.0, -100.0, 100.0, -100.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (Particle& particle : particles) {
        particle.position = Vec3f(1.0f, 1.0f, 1.0f);
        particle.colour = {0.5f, 0.25f, 0.75f};
    }
    glColor4f(0.0f, 0.0f, 1.0f, 0.0f);  // whatever came before must not tint the teapot

    std::vector<GLfloat> buffer(1 << 21);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw_scene();
    const GLint used = glRenderMode(GL_RENDER);
    ASSERT_GT(used, 0) << "feedback buffer too small";

    int lines = 0, points = 0;
    bool line_after_point = false, teapot_not_white = false;
    for (GLint at = 0; at < used;) {
        const GLfloat token = buffer[at];
        if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            ++lines;
            line_after_point |= points > 0;
            for (int vertex = 0; vertex < 2; ++vertex) {
                const GLfloat* colour = &buffer[at + 1 + vertex * 7 + 3];
                teapot_not_white |= colour[0] != 1.0f || colour[1] != 1.0f ||
                                    colour[2] != 1.0f || colour[3] != 1.0f;
            }
            at += 1 + 2 * 7;
        } else {
            ASSERT_EQ(token, static_cast<GLfloat>(GL_POINT_TOKEN)) << "at " << at;
            ++points;
            at += 1 + 7;
        }
    }
    EXPECT_GT(lines, 100);
    EXPECT_EQ(points, PARTICLE_COUNT);
    EXPECT_FALSE(line_after_point);
    EXPECT_FALSE(teapot_not_white);
}

TEST_F(SceneDrawing, SpriteIsASoftRoundGlowInTheParticleColour)
{
    // Bright in the middle, fading to nothing at the rim, opaque.
    use_texture(make_texture(64, [](double r) {
        const auto level = static_cast<std::uint8_t>(std::lround(255.0 * std::max(0.0, 1.0 - r)));
        return Rgba{level, level, level, 255};
    }));
    look_down_minus_z();
    clear_to(0.0f);
    particles[0].position = Vec3f(0.0f, 0.0f, -10.0f);  // 100 units ahead: about 79 pixels
    particles[0].colour = {1.0f, 0.5f, 0.25f};
    draw_particles();
    const std::vector<Pixel> frame = read_frame();

    const int cx = surface->w / 2, cy = surface->h / 2;
    const Pixel centre = pixel(frame, cx, cy);
    EXPECT_GE(centre.r, 240);
    EXPECT_NEAR(centre.g, centre.r / 2, 4);  // tinted by the particle's colour
    EXPECT_NEAR(centre.b, centre.r / 4, 4);
    // Halfway to the rim about half as bright, the rim dark, in every direction.
    const int half = 20, rim = 38;
    for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        SCOPED_TRACE(testing::Message() << dx << ", " << dy);
        const Pixel middle = pixel(frame, cx + dx * half, cy + dy * half);
        EXPECT_NEAR(middle.r, centre.r / 2, 20);
        EXPECT_LE(pixel(frame, cx + dx * rim, cy + dy * rim).r, 12);
    }
    // The corners of the point's square add nothing: the sprite is round.
    EXPECT_EQ(pixel(frame, cx + 30, cy + 30).r, 0);
    EXPECT_EQ(pixel(frame, cx - 30, cy - 30).r, 0);
    EXPECT_GT(pixel(frame, cx + 15, cy + 15).r, 40);
}

TEST_F(SceneDrawing, SpritesAddUpWeightedByTexelAlpha)
{
    struct Case {
        std::uint8_t alpha;
        int sprites;
        float background;
        int expected;  // 0 to 255 in the middle of the sprites
    };
    const Case cases[] = {
        {255, 1, 0.25f, 128},  // 0.25 + 0.25
        {255, 2, 0.25f, 191},  // 0.25 + 0.25 + 0.25
        {128, 2, 0.25f, 128},  // 0.25 + 2 x 0.25 x 0.5
        {0, 3, 0.25f, 64},     // transparent texels add nothing
        {255, 4, 0.5f, 255},   // saturates instead of wrapping
    };
    look_down_minus_z();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alpha " << int(c.alpha) << " sprites " << c.sprites);
        use_plain_texture(255, c.alpha);
        for (Particle& particle : particles) {
            particle.position = PARKED;
        }
        for (int i = 0; i < c.sprites; ++i) {
            particles[100 * i].position = Vec3f(0.0f, 0.0f, -10.0f);
            particles[100 * i].colour = {0.25f, 0.25f, 0.25f};
        }
        clear_to(c.background);
        draw_particles();
        const Pixel centre = pixel(read_frame(), surface->w / 2, surface->h / 2);
        EXPECT_NEAR(centre.r, c.expected, 2);
        EXPECT_NEAR(centre.g, c.expected, 2);
        EXPECT_NEAR(centre.b, c.expected, 2);
    }
}

TEST_F(SceneDrawing, SpriteSizeFallsOffWithDistance)
{
    ASSERT_GT(initial_point_size_max, 1.0f);
    use_plain_texture(255, 255);
    look_down_minus_z();
    // Near ones clamp at the implementation's maximum; the rest shrink as
    // size x sqrt(1 / (0.0001 + 0.005 d + 0.001 d^2)).
    for (double distance : {10.0, 20.0, 50.0, 100.0, 200.0, 300.0}) {
        SCOPED_TRACE(distance);
        particles[0].position = Vec3f(0.0f, 0.0f, static_cast<float>(-distance / 10.0));
        particles[0].colour = {1.0f, 1.0f, 1.0f};
        clear_to(0.0f);
        // Draw twice: the second pass must size the sprites like the first.
        draw_particles();
        clear_to(0.0f);
        draw_particles();
        const std::vector<Pixel> frame = read_frame();
        const double factor =
            std::sqrt(1.0 / (0.0001 + 0.005 * distance + 0.001 * distance * distance));
        const double expected =
            std::min(static_cast<double>(initial_point_size_max),
                     std::max(1.0, initial_point_size_max * factor));
        EXPECT_NEAR(lit_in_row(frame, surface->h / 2), expected, 1.5);
    }
}

TEST_F(SceneDrawing, FieldPositionLandsWhereTenTimesItProjects)
{
    use_plain_texture(255, 255);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, static_cast<double>(surface->w) / surface->h, 1.0, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(30.0, 20.0, 120.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
    particles[0].position = Vec3f(1.0f, -2.0f, 0.5f);
    particles[0].colour = {1.0f, 1.0f, 1.0f};
    clear_to(0.0f);

    GLdouble modelview[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble wx = 0, wy = 0, wz = 0;
    ASSERT_TRUE(gluProject(10.0, -20.0, 5.0, modelview, projection, viewport, &wx, &wy, &wz));

    draw_particles();
    const std::vector<Pixel> frame = read_frame();
    // The centre of the lit square.
    double sum_x = 0, sum_y = 0;
    int lit = 0;
    for (int y = 0; y < surface->h; ++y) {
        for (int x = 0; x < surface->w; ++x) {
            if (pixel(frame, x, y).r > 0) {
                sum_x += x + 0.5;
                sum_y += y + 0.5;
                ++lit;
            }
        }
    }
    ASSERT_GT(lit, 0);
    EXPECT_NEAR(sum_x / lit, wx, 1.0);
    EXPECT_NEAR(sum_y / lit, wy, 1.0);
}
