// Graphics set-up of a fresh context: the extension entry points, the sprite
// texture from "particle.bmp" in the working directory, and the default state.
#include "app/graphics_setup.h"
#include "tests/scene/image_files.h"
#include "tests/support/gl_context.h"
#include "tests/support/sanitizer_options.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Runs each test inside a directory of its own, which the test fills.
class GraphicsSetup : public GlTest {
protected:
    void SetUp() override
    {
        GlTest::SetUp();
        char* cwd = getcwd(nullptr, 0);
        ASSERT_NE(cwd, nullptr);
        previous_dir = cwd;
        std::free(cwd);
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
        // State set-up must overwrite.
        glEnable(GL_LIGHTING);
        glColor4f(1.0f, 0.0f, 0.0f, 0.5f);
    }
    void TearDown() override
    {
        if (particle_texture != 0 && particle_texture != 0xFFFFFFFFu) {
            glDeleteTextures(1, &particle_texture);
        }
        if (!previous_dir.empty()) {
            EXPECT_EQ(chdir(previous_dir.c_str()), 0);
        }
    }

    void place_particle_image()
    {
        write_bytes(dir.file("particle.bmp"), read_bytes(PARTICLE_IMAGE_PATH));
    }

    // Runs the set-up as the resize path does, returning what it printed.
    std::string run_init_graphics()
    {
        testing::internal::CaptureStdout();
        init_graphics(0, nullptr);
        return testing::internal::GetCapturedStdout();
    }

    void expect_default_state()
    {
        EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
        GLfloat colour[4] = {};
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_EQ(colour[0], 1.0f);
        EXPECT_EQ(colour[1], 1.0f);
        EXPECT_EQ(colour[2], 1.0f);
        EXPECT_EQ(colour[3], 1.0f);
    }

    // The pointers must reach the real entry points: each call must show in
    // the state it sets.
    void expect_working_entry_points()
    {
        ASSERT_NE(glPointParameterfARB, nullptr);
        ASSERT_NE(glPointParameterfvARB, nullptr);
        glPointParameterfARB(GL_POINT_FADE_THRESHOLD_SIZE_ARB, 3.0f);
        const GLfloat attenuation[3] = {0.5f, 0.25f, 0.125f};
        glPointParameterfvARB(GL_POINT_DISTANCE_ATTENUATION_ARB, attenuation);
        GLfloat threshold = 0.0f, read_back[3] = {};
        glGetFloatv(GL_POINT_FADE_THRESHOLD_SIZE_ARB, &threshold);
        glGetFloatv(GL_POINT_DISTANCE_ATTENUATION_ARB, read_back);
        EXPECT_EQ(threshold, 3.0f);
        EXPECT_EQ(read_back[0], 0.5f);
        EXPECT_EQ(read_back[1], 0.25f);
        EXPECT_EQ(read_back[2], 0.125f);
    }

    TempDir dir;
    std::string previous_dir;
};

}  // namespace

TEST_F(GraphicsSetup, LoadsTheSpriteAndSetsTheDefaultState)
{
    place_particle_image();
    const std::string output = run_init_graphics();

    EXPECT_EQ(output, "");
    EXPECT_NE(particle_texture, 0u);
    EXPECT_NE(particle_texture, 0xFFFFFFFFu);
    EXPECT_TRUE(glIsTexture(particle_texture));
    GLint bound = 0, width = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(static_cast<GLuint>(bound), particle_texture);
    EXPECT_GT(width, 0);
    expect_default_state();
    expect_working_entry_points();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GraphicsSetup, GoesOnWithoutTextureWhenTheImageCannotBeLoaded)
{
    struct Case {
        const char* what;
        bool create;
        std::string contents;
    };
    const Case cases[] = {
        {"no particle.bmp", false, ""},
        {"a particle.bmp that is no image", true, "not pixels\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.create) {
            write_bytes(dir.file("particle.bmp"),
                        std::vector<std::uint8_t>(c.contents.begin(), c.contents.end()));
        }
        glEnable(GL_LIGHTING);
        glColor4f(1.0f, 0.0f, 0.0f, 0.5f);
        const std::string output = run_init_graphics();

        // The loader's own reason first, then the set-up's line.
        EXPECT_EQ(output, "SDL_Image load error: " + std::string(SDL_GetError()) +
                              "\ncan not load image.\n");
        EXPECT_EQ(particle_texture, 0u);
        expect_default_state();
        expect_working_entry_points();
    }
}

TEST_F(GraphicsSetup, DeletingTheTextureKeepsItsName)
{
    place_particle_image();
    run_init_graphics();
    const GLuint name = particle_texture;
    ASSERT_TRUE(glIsTexture(name));

    delete_particle_texture();
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(particle_texture, name);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The next set-up (as after a resize) makes a texture of its own.
    run_init_graphics();
    EXPECT_NE(particle_texture, 0u);
    EXPECT_TRUE(glIsTexture(particle_texture));
}

TEST_F(GraphicsSetup, DeletingAfterAFailedLoadDeletesNothing)
{
    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_2D, other);
    run_init_graphics();
    ASSERT_EQ(particle_texture, 0u);

    delete_particle_texture();
    EXPECT_EQ(particle_texture, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_TRUE(glIsTexture(other));
    glDeleteTextures(1, &other);
}

// A context without the point-parameter extension (Mesa hides every
// extension younger than the year named here) ends the program with status
// 2 and its message, before any attempt to load the sprite image: the
// working directory has no particle.bmp, so a load would print first.
TEST(GraphicsSetupDeathTest, MissingExtensionEndsTheProgramWithStatus2)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir empty;
    auto set_up_old_context = [&empty] {
        // The process ends inside the set-up: remove the directory on the way out.
        static std::string leftover;
        leftover = empty.path();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove(leftover, ignored);
        });
        set_environment("MESA_EXTENSION_MAX_YEAR", "1990");
        if (chdir(empty.path().c_str()) != 0 || SDL_Init(SDL_INIT_VIDEO) != 0 ||
            SDL_SetVideoMode(320, 200, 32, SDL_OPENGL) == nullptr) {
            std::exit(100);
        }
        std::fflush(stdout);
        dup2(2, 1);  // let the death test see standard output
        init_graphics(0, nullptr);
        std::exit(0);
    };
    const ScopedAsanOption no_leak_check(NO_LEAK_CHECK_ON_FATAL_EXIT);
    EXPECT_EXIT(set_up_old_context(), testing::ExitedWithCode(2),
                "^No GL_ARB_point_parameters extension ! Exiting\\.\n$");
}
