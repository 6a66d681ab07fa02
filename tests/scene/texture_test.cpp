// The sprite texture loader, on real image files in a real GL context.
#include "scene/texture.h"
#include "tests/scene/image_files.h"
#include "tests/support/gl_context.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// Readable texels in failure messages.
void PrintTo(const Rgba& c, std::ostream* out)
{
    *out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

namespace {

constexpr Rgba RED{255, 0, 0, 255};
constexpr Rgba GREEN{0, 255, 0, 255};
constexpr Rgba BLUE{0, 0, 255, 255};
constexpr Rgba WHITE{255, 255, 255, 255};
constexpr Rgba BLACK{0, 0, 0, 255};
constexpr Rgba YELLOW{255, 255, 0, 255};
constexpr Rgba CYAN{0, 255, 255, 255};
constexpr Rgba MAGENTA{255, 0, 255, 255};

// Two columns, four rows, every channel fully off or on so that each file
// format carries the colours exactly. Two pixels wide leaves padding at the
// end of every 8- and 24-bit row.
Picture tall_picture()
{
    return {2, 4, {RED, GREEN, BLUE, WHITE, BLACK, YELLOW, CYAN, MAGENTA}};
}

// The same picture with a different alpha on every pixel.
Picture tall_picture_with_alpha()
{
    Picture picture = tall_picture();
    const std::uint8_t alphas[] = {255, 0, 128, 64, 1, 200, 17, 254};
    for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
        picture.pixels[i].a = alphas[i];
    }
    return picture;
}

// What the texture must hold: bottom row first, each row left to right.
std::vector<Rgba> bottom_up(const Picture& picture, bool keep_alpha)
{
    std::vector<Rgba> texels;
    for (int row = picture.height - 1; row >= 0; --row) {
        for (int column = 0; column < picture.width; ++column) {
            Rgba c = picture.at(column, row);
            if (!keep_alpha) {
                c.a = 255;
            }
            texels.push_back(c);
        }
    }
    return texels;
}

struct Level {
    int width = 0;
    int height = 0;
    std::vector<Rgba> texels;
};

// Reads one mipmap level of the texture back from GL.
Level read_level(GLuint texture, int level)
{
    Level result;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &result.width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &result.height);
    result.texels.resize(static_cast<std::size_t>(result.width) * result.height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, result.texels.data());
    return result;
}

int bytes_per_pixel_of(const std::string& path)
{
    const SurfaceHandle surface = decode_image_bytes(read_bytes(path), path.c_str());
    return surface != nullptr ? surface->format->BytesPerPixel : 0;
}

GLuint load_capturing(const std::string& path, std::string& output)
{
    testing::internal::CaptureStdout();
    const GLuint texture = load_texture(path.c_str());
    output = testing::internal::GetCapturedStdout();
    return texture;
}

class LoadTexture : public GlTest {
protected:
    void TearDown() override
    {
        glDeleteTextures(static_cast<GLsizei>(made.size()), made.data());
        made.clear();
    }
    GLuint keep(GLuint texture)
    {
        if (texture != 0) {
            made.push_back(texture);
        }
        return texture;
    }
    TempDir dir;
    std::vector<GLuint> made;
};

}  // namespace

TEST_F(LoadTexture, ConvertsEveryPixelWidthBottomRowFirst)
{
    struct Case {
        const char* name;
        std::function<void(const std::string&, const Picture&)> write;
        int bytes_per_pixel;
        bool has_alpha;
        std::string message;
    };
    const Case cases[] = {
        // A palette image is reported, then still converted through its palette.
        {"palette.bmp", write_bmp8_palette, 1, false, "Bad image -- not true color!\n"},
        {"rgb565.bmp", write_bmp16_565, 2, false, ""},
        {"rgb.bmp", write_bmp24, 3, false, ""},
        {"rgba.bmp", write_bmp32_alpha, 4, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = c.has_alpha ? tall_picture_with_alpha() : tall_picture();
        const std::string path = dir.file(c.name);
        c.write(path, picture);
        // The file must decode to the pixel width this case is about.
        ASSERT_EQ(bytes_per_pixel_of(path), c.bytes_per_pixel);

        std::string output;
        const GLuint texture = keep(load_capturing(path, output));
        ASSERT_NE(texture, 0u) << output;
        EXPECT_EQ(output, c.message);

        const Level level0 = read_level(texture, 0);
        EXPECT_EQ(level0.width, 2);
        EXPECT_EQ(level0.height, 4);
        const std::vector<Rgba> expected = bottom_up(picture, c.has_alpha);
        ASSERT_EQ(level0.texels.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(level0.texels[i], expected[i]) << "texel " << i;
        }
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST_F(LoadTexture, TwoByTwoImageBecomesBlueWhiteRedGreen)
{
    const std::string path = dir.file("two.bmp");
    write_bmp24(path, {2, 2, {RED, GREEN, BLUE, WHITE}});
    const GLuint texture = keep(load_texture(path.c_str()));
    ASSERT_NE(texture, 0u);
    const Level level0 = read_level(texture, 0);
    const std::vector<Rgba> expected = {BLUE, WHITE, RED, GREEN};
    EXPECT_EQ(level0.texels, expected);
}

TEST_F(LoadTexture, LeavesTheNewTextureBoundWithItsFiltersAndFullMipmapChain)
{
    const Rgba olive{10, 200, 30, 255};
    const std::string path = dir.file("plain.bmp");
    write_bmp24(path, {8, 4, std::vector<Rgba>(32, olive)});
    glBindTexture(GL_TEXTURE_2D, 0);

    const GLuint texture = keep(load_texture(path.c_str()));
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), texture);

    GLint min_filter = 0, mag_filter = 0, wrap_s = 0, wrap_t = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag_filter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap_s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap_t);
    EXPECT_EQ(min_filter, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(mag_filter, GL_LINEAR);
    // Wrapping is left at GL's default.
    EXPECT_EQ(wrap_s, GL_REPEAT);
    EXPECT_EQ(wrap_t, GL_REPEAT);

    // 8 x 4 halves down to 1 x 1 in four steps; every level is complete and
    // carries the image's one colour.
    const int widths[] = {8, 4, 2, 1, 1};
    const int heights[] = {4, 2, 1, 1, 1};
    for (int level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        const Level mip = read_level(texture, level);
        EXPECT_EQ(mip.width, widths[level]);
        EXPECT_EQ(mip.height, heights[level]);
        for (const Rgba& texel : mip.texels) {
            EXPECT_EQ(texel, olive);
        }
    }
    EXPECT_EQ(read_level(texture, 4).width, 0);
}

TEST_F(LoadTexture, ShippedSpriteIsASmallGlowWithAFaintHalo)
{
    const GLuint texture = keep(load_texture(PARTICLE_IMAGE_PATH));
    ASSERT_NE(texture, 0u);
    const Level sprite = read_level(texture, 0);
    ASSERT_GE(sprite.width, 32);
    ASSERT_EQ(sprite.width, sprite.height);
    const int size = sprite.width;
    auto at = [&](int column, int row) { return sprite.texels[row * size + column]; };

    // Brightest in the middle, but short of white: a particle alone never
    // burns out to pure white, whatever its colour. Opaque and grey throughout.
    const Rgba centre = at(size / 2, size / 2);
    EXPECT_GE(centre.r, 150);
    EXPECT_LT(centre.r, 240);
    for (const Rgba& texel : sprite.texels) {
        ASSERT_EQ(texel.r, texel.g);
        ASSERT_EQ(texel.r, texel.b);
        ASSERT_EQ(texel.a, 255);
    }
    // Black along the whole border, so that no square edge ever shows.
    for (int i = 0; i < size; ++i) {
        EXPECT_EQ(at(i, 0).r, 0);
        EXPECT_EQ(at(i, size - 1).r, 0);
        EXPECT_EQ(at(0, i).r, 0);
        EXPECT_EQ(at(size - 1, i).r, 0);
    }
    // Falling off steadily from the centre outward, the same way in every
    // direction (mirrored left and right, turned a quarter), with no hard step.
    const int c = size / 2;
    for (int step = 1; step < size / 2; ++step) {
        SCOPED_TRACE(step);
        const int inner = at(c + step - 1, c).r;
        const int outer = at(c + step, c).r;
        EXPECT_LE(outer, inner);
        EXPECT_LE(inner - outer, centre.r / 3);
        EXPECT_NEAR(at(c - 1 - step, c).r, outer, 2);
        EXPECT_NEAR(at(c, c + step).r, outer, 2);
    }
    // A small core: a tenth of the way out it is below half the centre...
    EXPECT_LT(at(c + size / 10, c).r, centre.r / 2);
    // ...but a faint halo still reaches a quarter of the way out.
    EXPECT_GT(at(c + size / 4, c).r, 0);
    // Thousands of sprites add up where the cloud is dense: the image's whole
    // light stays under one percent of a white square, or the cloud burns out.
    double light = 0.0;
    for (const Rgba& texel : sprite.texels) {
        light += texel.r / 255.0;
    }
    EXPECT_LT(light / (size * size), 0.01);
}

TEST_F(LoadTexture, ErrorsPendingBeforeTheLoadDoNotCount)
{
    const std::string path = dir.file("rgb.bmp");
    write_bmp24(path, tall_picture());
    glEnable(0xFFFF);  // leaves GL_INVALID_ENUM pending
    std::string output;
    const GLuint texture = keep(load_capturing(path, output));
    EXPECT_NE(texture, 0u);
    EXPECT_EQ(output, "");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LoadTexture, EachLoadMakesANewTexture)
{
    const std::string path = dir.file("rgb.bmp");
    write_bmp24(path, tall_picture());
    const GLuint first = keep(load_texture(path.c_str()));
    const GLuint second = keep(load_texture(path.c_str()));
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_NE(first, second);
    EXPECT_TRUE(glIsTexture(first));
    EXPECT_TRUE(glIsTexture(second));
}

TEST_F(LoadTexture, FilesThatDoNotDecodeGiveZeroAndSdlReasonWithoutTouchingGl)
{
    // A valid file to cut short: 16 x 16 at 24 bits is 822 bytes.
    const std::string whole = dir.file("whole.bmp");
    write_bmp24(whole, {16, 16, std::vector<Rgba>(256, CYAN)});
    std::vector<std::uint8_t> truncated = read_bytes(whole);
    truncated.resize(truncated.size() / 2);
    std::vector<std::uint8_t> header_only = read_bytes(whole);
    header_only.resize(20);

    struct Case {
        const char* name;
        bool create;
        std::vector<std::uint8_t> bytes;
    };
    const std::string text = "particle positions, not pixels\n";
    const Case cases[] = {
        {"missing.bmp", false, {}},
        {"empty.bmp", true, {}},
        {"notes.bmp", true, std::vector<std::uint8_t>(text.begin(), text.end())},
        {"truncated.bmp", true, truncated},
        {"header_only.bmp", true, header_only},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        if (c.create) {
            write_bytes(path, c.bytes);
        }
        // State the loader must leave alone: a bound texture, a pending error.
        GLuint mine = 0;
        glGenTextures(1, &mine);
        made.push_back(mine);
        glBindTexture(GL_TEXTURE_2D, mine);
        glEnable(0xFFFF);

        SDL_SetError("stale");
        std::string output;
        const GLuint texture = load_capturing(path, output);
        EXPECT_EQ(texture, 0u);
        const std::string reason = SDL_GetError();
        EXPECT_NE(reason, "stale");
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(output, "SDL_Image load error: " + reason + "\n");

        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), mine);
    }
}

// A name handed out by GL and never bound, so no texture object.
GLuint probe_name()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

TEST_F(LoadTexture, GlErrorWhileBuildingGivesZeroAndLeavesNoTextureBehind)
{
    const std::string path = dir.file("rgb.bmp");
    write_bmp24(path, tall_picture());
    // With a small pixel-unpack buffer bound, the image upload reads its
    // pointer as an offset far beyond the buffer's end: GL refuses the upload
    // with GL_INVALID_OPERATION, a real error that is not one of memory.
    // Buffer objects came with GL 1.5, which not every GL library exports
    // (Windows's stops at 1.1): their entry points are looked up.
    const auto glGenBuffers = reinterpret_cast<PFNGLGENBUFFERSPROC>(SDL_GL_GetProcAddress("glGenBuffers"));
    const auto glBindBuffer = reinterpret_cast<PFNGLBINDBUFFERPROC>(SDL_GL_GetProcAddress("glBindBuffer"));
    const auto glBufferData = reinterpret_cast<PFNGLBUFFERDATAPROC>(SDL_GL_GetProcAddress("glBufferData"));
    const auto glDeleteBuffers = reinterpret_cast<PFNGLDELETEBUFFERSPROC>(SDL_GL_GetProcAddress("glDeleteBuffers"));
    ASSERT_TRUE(glGenBuffers && glBindBuffer && glBufferData && glDeleteBuffers);
    GLuint unpack = 0;
    glGenBuffers(1, &unpack);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 16, nullptr, GL_STATIC_DRAW);
    const GLuint first = probe_name();

    std::string output;
    const GLuint texture = keep(load_capturing(path, output));

    const GLuint last = probe_name();
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glDeleteBuffers(1, &unpack);
    EXPECT_EQ(texture, 0u);
    EXPECT_EQ(output, "");
    // The name the loader took in between names no texture any more.
    ASSERT_LT(first, last);
    ASSERT_LT(last - first, 100u);
    for (GLuint name = first + 1; name < last; ++name) {
        EXPECT_FALSE(glIsTexture(name)) << name;
    }
    glDeleteTextures(1, &first);
    glDeleteTextures(1, &last);

    // Without the buffer the same file loads.
    EXPECT_NE(keep(load_texture(path.c_str())), 0u);
}

TEST(RgbaBufferBytes, RefusesSizesThatDoNotFit)
{
    const std::size_t max = std::numeric_limits<std::size_t>::max();
    struct Case {
        std::size_t width, height;
        bool fits;
        std::size_t bytes;
    };
    std::vector<Case> cases = {
        {0, 0, true, 0},
        {0, max, true, 0},
        {max, 0, true, 0},
        {1, 1, true, 4},
        {64, 64, true, 16384},
        {3, 5, true, 60},
        {max / 4, 1, true, max / 4 * 4},
        {1, max / 4, true, max / 4 * 4},
        {max / 4 + 1, 1, false, 0},
        {1, max / 4 + 1, false, 0},
        {max, max, false, 0},
        {max / 8, 3, false, 0},
    };
    if (sizeof(std::size_t) == 8) {
        // The extremes of int dimensions: the largest fits, one more wraps.
        const std::size_t int_max = 0x7FFFFFFF;
        cases.push_back({int_max, int_max, true, int_max * int_max * 4});
        cases.push_back({int_max + 1, int_max + 1, false, 0});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        std::size_t bytes = 12345;
        EXPECT_EQ(rgba_buffer_bytes(c.width, c.height, bytes), c.fits);
        if (c.fits) {
            EXPECT_EQ(bytes, c.bytes);
        }
    }
}
