// The fixed-function arithmetic of the web build's GL layer: the matrices it
// draws with, the size of an attenuated point, which colour a fragment takes,
// GLU's rescaling and mipmap levels, and the wire teapot's shape. Built
// natively and as WebAssembly.
#include "web/gl/fixed_function.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace fixed_function;

namespace {

// The normalised device coordinates of a point under a projection.
std::array<double, 3> project(const Matrix4& m, double x, double y, double z)
{
    // transform_point gives homogeneous clip coordinates, and the divide by w turns them into
    // normalised device coordinates; under a frustum w is the eye-space -z, so a near-plane point
    // at z = -0.1 is divided by 0.1.
    const std::array<double, 4> clip = transform_point(m, x, y, z);
    return {clip[0] / clip[3], clip[1] / clip[3], clip[2] / clip[3]};
}

// The window is off-centre (l = -0.3, r = 0.5, b = -0.2, t = 0.4), so the entries that shift x and
// y are checked along with depth: near corners land on z = -1, far ones on +1.
TEST(FixedFunctionMatrices, FrustumMapsTheNearAndFarCornersOntoTheCube)
{
    const double l = -0.3, r = 0.5, b = -0.2, t = 0.4, n = 0.1, f = 100.0;
    const Matrix4 m = frustum_matrix(l, r, b, t, n, f);
    struct Corner {
        double x, y, z;
        std::array<double, 3> expected;
    };
    // With k = 1000 the far corner (l k, t k, -f) = (-300, 400, -100) lies on the ray through (l,
    // t, -n), so it projects to x = -1, y = 1.
    const double k = f / n;  // the far rectangle is the near one scaled by f / n
    const Corner corners[] = {
        {l, b, -n, {-1.0, -1.0, -1.0}},
        {r, t, -n, {1.0, 1.0, -1.0}},
        {l * k, t * k, -f, {-1.0, 1.0, 1.0}},
        {r * k, b * k, -f, {1.0, -1.0, 1.0}},
    };
    for (const Corner& corner : corners) {
        const std::array<double, 3> ndc = project(m, corner.x, corner.y, corner.z);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(ndc[i], corner.expected[i], 1e-9) << "corner (" << corner.x << ", " << corner.y << ", "
                                                          << corner.z << "), coordinate " << i;
        }
    }
}

TEST(FixedFunctionMatrices, TheRightFactorActsFirst)
{
    Matrix4 translate = identity_matrix();
    // Index 12 is row 0, column 3 in the column-major layout: the x translation.
    translate[12] = 5.0;  // x + 5
    Matrix4 scale = identity_matrix();
    scale[0] = 2.0;  // 2 x
    const std::array<double, 4> p = transform_point(multiply(translate, scale), 1.0, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(p[0], 7.0);  // scaled, then moved; the other order gives 12
    // Each product term multiplies by 0 or 1, so exact equality is expected rather than a
    // tolerance.
    const Matrix4 same = multiply(identity_matrix(), translate);
    EXPECT_EQ(same, translate);
}

// The program's attenuation: constant, linear and quadratic terms.
constexpr std::array<float, 3> PROGRAM_ATTENUATION{0.0001f, 0.005f, 0.001f};

TEST(FixedFunctionPoints, SizeFollowsTheAttenuationRuleAndItsClamps)
{
    struct Case {
        const char* what;
        float size;
        std::array<float, 3> attenuation;
        float size_min, size_max, fade_threshold;
        double distance;
        float range_max;
        float expected_size, expected_alpha;
    };
    // Factor 0.0001 + 1.35 + 72.9 = 74.2501, root about 8.617, size about 29.59: above the fade
    // threshold of 10, hence alpha 1.
    const double at_270 = 255.0 / std::sqrt(0.0001 + 0.005 * 270.0 + 0.001 * 270.0 * 270.0);
    // At d = 0.5 the factor is 0.00285 and the derived size about 4776, under size_max 100000, so
    // only the range cuts it to 255; at d = 1 (about 3265) size_max 50 cuts first; with a
    // quadratic term of 1, d = 100 gives 10 / 100 = 0.1, raised to size_min 2, then faded by (2 /
    // 4)^2 = 0.25.
    const Case cases[] = {
        {"no attenuation", 40.0f, {1.0f, 0.0f, 0.0f}, 0.0f, 1000.0f, 1.0f, 500.0, 255.0f, 40.0f, 1.0f},
        {"the start-up distance", 255.0f, PROGRAM_ATTENUATION, 1.0f, 100000.0f, 10.0f, 270.0, 255.0f,
         static_cast<float>(at_270), 1.0f},
        {"up close, clamped to the largest size drawn", 255.0f, PROGRAM_ATTENUATION, 1.0f, 100000.0f, 10.0f, 0.5,
         255.0f, 255.0f, 1.0f},
        {"clamped to the maximum parameter", 255.0f, PROGRAM_ATTENUATION, 1.0f, 50.0f, 10.0f, 1.0, 255.0f, 50.0f,
         1.0f},
        {"clamped to the minimum parameter, then faded", 10.0f, {0.0f, 0.0f, 1.0f}, 2.0f, 100.0f, 4.0f, 100.0,
         255.0f, 4.0f, 0.25f},
        {"below the fade threshold: drawn at it, alpha by the square", 20.0f, {0.0f, 0.0f, 1.0f}, 0.0f, 100.0f,
         10.0f, 4.0, 255.0f, 10.0f, 0.25f},
        {"at the fade threshold: not faded", 20.0f, {0.0f, 0.0f, 1.0f}, 0.0f, 100.0f, 10.0f, 2.0, 255.0f, 10.0f,
         1.0f},
    };
    for (const Case& c : cases) {
        PointParameters parameters;
        parameters.size = c.size;
        parameters.attenuation = c.attenuation;
        parameters.size_min = c.size_min;
        parameters.size_max = c.size_max;
        parameters.fade_threshold = c.fade_threshold;
        // range_min is 1 in every case and never acts. At d = 4, 20 / 4 = 5 is below 10, so the
        // point is drawn 10 wide with alpha (5 / 10)^2 = 0.25; at d = 2 the size is exactly 10,
        // and the strict comparison leaves it unfaded.
        const PointDraw draw = attenuated_point(parameters, c.distance, 1.0f, c.range_max);
        EXPECT_FLOAT_EQ(draw.size, c.expected_size) << c.what;
        EXPECT_FLOAT_EQ(draw.alpha_scale, c.expected_alpha) << c.what;
    }
}

TEST(FixedFunctionPoints, TheImplementationRangeBoundsTheWidthLast)
{
    PointParameters parameters;
    parameters.size = 1000.0f;
    parameters.size_max = 100000.0f;
    // The default attenuation (1, 0, 0) keeps the size at 1000, which passes size_max and is cut
    // only by range_max 63.
    EXPECT_FLOAT_EQ(attenuated_point(parameters, 1.0, 1.0f, 63.0f).size, 63.0f);
    parameters.size = 0.5f;
    // The default threshold of 1 would already widen a 0.5 point to 1 through the fade; with 0,
    // range_min alone raises it.
    parameters.fade_threshold = 0.0f;
    EXPECT_FLOAT_EQ(attenuated_point(parameters, 1.0, 1.0f, 63.0f).size, 1.0f);
}

// Of these cases only points with texturing, an image, sprites and replacement take sprite_texel;
// texturing off or no image gives the vertex colour even for sprites, and every other textured
// draw reads the corner texel.
TEST(FixedFunctionFragments, EachDrawTakesItsColourFromWhatItsStateAsksFor)
{
    struct Case {
        const char* what;
        DrawState state;  // points, texturing, texture has an image, point sprites, coordinate replacement
        FragmentColour expected;
    };
    const Case cases[] = {
        {"the teapot: lines, texturing off", {false, false, true, false, false}, FragmentColour::vertex},
        {"the particles: textured sprites", {true, true, true, true, true}, FragmentColour::sprite_texel},
        {"sprites whose image failed to load", {true, true, false, true, true}, FragmentColour::vertex},
        {"sprites with texturing off", {true, false, true, true, true}, FragmentColour::vertex},
        {"sprites without coordinate replacement", {true, true, true, true, false}, FragmentColour::corner_texel},
        {"replacement without sprites enabled", {true, true, true, false, true}, FragmentColour::corner_texel},
        {"lines under the sprites' whole state", {false, true, true, true, true}, FragmentColour::corner_texel},
        {"textured lines", {false, true, true, false, false}, FragmentColour::corner_texel},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fragment_colour(c.state), c.expected) << c.what;
    }
}

// The pairs probe both sides of each tie at 3/2 of the lower power: 5 -> 4 but 6 -> 8, 47 -> 32
// but 48 -> 64, 191 -> 128 but 192 -> 256; 0 takes the below-1 case.
TEST(FixedFunctionMipmaps, SidesGoToTheNearestPowerOfTwoTiesUpward)
{
    const std::pair<int, int> sizes[] = {{0, 1},  {1, 1},  {2, 2},   {3, 4},    {5, 4},    {6, 8},    {7, 8},
                                         {47, 32}, {48, 64}, {100, 128}, {128, 128}, {191, 128}, {192, 256}};
    for (const auto& [size, expected] : sizes) {
        EXPECT_EQ(nearest_power_of_two(size), expected) << size;
    }
}

// One grey level per pixel, row by row, alpha 255; levels needs width * height entries for a
// consistent image.
RgbaImage grey_image(int width, int height, std::vector<int> levels)
{
    RgbaImage image;
    image.width = width;
    image.height = height;
    for (int level : levels) {
        image.pixels.insert(image.pixels.end(), {static_cast<std::uint8_t>(level), static_cast<std::uint8_t>(level),
                                                 static_cast<std::uint8_t>(level), 255});
    }
    return image;
}

// Every fourth byte is the red channel, which for grey images stands for all three colours.
std::vector<int> reds(const RgbaImage& image)
{
    std::vector<int> values;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        values.push_back(image.pixels[i]);
    }
    return values;
}

// Step 1.5: the first new pixel covers [0, 1.5), (0 x 1 + 90 x 0.5) / 1.5 = 30; the second covers
// [1.5, 3), (90 x 0.5 + 180 x 1) / 1.5 = 150.
TEST(FixedFunctionMipmaps, ScalingAveragesTheAreaEachPixelCovers)
{
    // Three pixels onto two: each new one covers one and a half old ones.
    EXPECT_EQ(reds(scale_image(grey_image(3, 1, {0, 90, 180}), 2, 1)), (std::vector<int>{30, 150}));
    // Enlarging repeats a pixel.
    EXPECT_EQ(reds(scale_image(grey_image(1, 1, {77}), 2, 2)), (std::vector<int>{77, 77, 77, 77}));
    // Rows are scaled as columns are.
    EXPECT_EQ(reds(scale_image(grey_image(1, 3, {0, 90, 180}), 1, 2)), (std::vector<int>{30, 150}));
    // Alpha is averaged like the colours.
    RgbaImage half_clear = grey_image(2, 1, {255, 255});
    // Byte 7 is the second pixel's alpha; the mean of 255 and 0 is 127.5, which lround takes to
    // 128.
    half_clear.pixels[7] = 0;
    EXPECT_EQ(scale_image(half_clear, 1, 1).pixels[3], 128);
}

TEST(FixedFunctionMipmaps, HalvingRoundsTheMeanOfTheReplacedPixels)
{
    EXPECT_EQ(reds(halve_image(grey_image(2, 2, {1, 2, 3, 4}))), (std::vector<int>{3}));  // 10 / 4 rounds up
    // 4 x 1 pairs only horizontally: (0 + 1 + 1) / 2 = 1, (30 + 1) / 2 = 15; the 1 x 2 case pairs
    // vertically, (301 + 1) / 2 = 151.
    EXPECT_EQ(reds(halve_image(grey_image(4, 1, {0, 1, 10, 20}))), (std::vector<int>{1, 15}));
    EXPECT_EQ(reds(halve_image(grey_image(1, 2, {100, 201}))), (std::vector<int>{151}));
    const RgbaImage single = halve_image(grey_image(1, 1, {9}));
    EXPECT_EQ(single.width, 1);
    EXPECT_EQ(single.height, 1);
}

// 3 x 5 rescales to 4 x 4, 1 x 48 to 1 x 64, and 128 x 32 under max_size 64 is halved to 64 x 16;
// once the height is 1 only the width keeps halving.
TEST(FixedFunctionMipmaps, LevelsRunFromTheRescaledImageDownToOnePixel)
{
    struct Case {
        int width, height, max_size;
        std::vector<std::pair<int, int>> sizes;
    };
    const Case cases[] = {
        {128, 128, 8192, {{128, 128}, {64, 64}, {32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}}},
        {3, 5, 8192, {{4, 4}, {2, 2}, {1, 1}}},
        {1, 48, 8192, {{1, 64}, {1, 32}, {1, 16}, {1, 8}, {1, 4}, {1, 2}, {1, 1}}},
        {128, 32, 64, {{64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        // Every mean of equal values is that value, so both box filters must keep 200 everywhere.
        RgbaImage image = grey_image(c.width, c.height, std::vector<int>(c.width * c.height, 200));
        const std::vector<RgbaImage> levels = mipmap_levels(image, c.max_size);
        std::vector<std::pair<int, int>> sizes;
        for (const RgbaImage& level : levels) {
            sizes.emplace_back(level.width, level.height);
            EXPECT_EQ(level.pixels.size(), static_cast<std::size_t>(level.width) * level.height * 4);
            EXPECT_EQ(reds(level), std::vector<int>(level.width * level.height, 200)) << "a flat image stays flat";
        }
        EXPECT_EQ(sizes, c.sizes) << c.width << " x " << c.height;
    }
}

// The list is endpoint pairs, so each triple is one endpoint, compared within 1e-4.
bool has_point(const std::vector<float>& lines, float x, float y, float z)
{
    for (std::size_t i = 0; i + 2 < lines.size(); i += 3) {
        if (std::abs(lines[i] - x) < 1e-4f && std::abs(lines[i + 1] - y) < 1e-4f && std::abs(lines[i + 2] - z) < 1e-4f) {
            return true;
        }
    }
    return false;
}

TEST(FixedFunctionTeapot, WireTeapotStandsUprightAndCentredAtSizeTen)
{
    // 6 patches x 4 copies + 4 x 2 make 32, for 42240 floats.
    const std::vector<float> lines = wire_teapot_lines(10.0);
    // 32 patches (the ten mirrored), each with 11 + 11 grid lines of 10 segments.
    ASSERT_EQ(lines.size(), 32u * 22u * 10u * 2u * 3u);
    // Points the patches interpolate, moved down by 1.5 and scaled by 5, the
    // patch data's z up: the lid's knob, the centre of the bottom, the rim's
    // edge toward the spout and the body's widest point.
    EXPECT_TRUE(has_point(lines, 0.0f, 8.25f, 0.0f)) << "the top of the knob";
    EXPECT_TRUE(has_point(lines, 0.0f, -7.5f, 0.0f)) << "the middle of the bottom";
    EXPECT_TRUE(has_point(lines, 7.5f, 4.5f, 0.0f)) << "the rim";
    // Bezier patches pass through their corners, so corner control point (2, 0, 0.9) with x
    // negated lands at (-10, 5 x (0.9 - 1.5), 0).
    EXPECT_TRUE(has_point(lines, -10.0f, -3.0f, 0.0f)) << "the body's widest point, on the handle's side";
    EXPECT_TRUE(has_point(lines, 0.0f, -3.0f, 10.0f)) << "the body's widest point, mirrored";
    // Mirrored across the plane of the spout and the handle.
    float low_z = 0.0f, high_z = 0.0f, low_y = 0.0f, high_y = 0.0f;
    for (std::size_t i = 0; i < lines.size(); i += 3) {
        low_y = std::min(low_y, lines[i + 1]);
        high_y = std::max(high_y, lines[i + 1]);
        low_z = std::min(low_z, lines[i + 2]);
        high_z = std::max(high_z, lines[i + 2]);
    }
    // Every patch has a copy with y negated, and place maps y to z = -scale y, so the z range is
    // symmetric.
    EXPECT_FLOAT_EQ(low_z, -high_z);
    EXPECT_FLOAT_EQ(low_y, -7.5f);
    EXPECT_FLOAT_EQ(high_y, 8.25f);
    // Twice the size, twice the shape.
    const std::vector<float> twice = wire_teapot_lines(20.0);
    ASSERT_EQ(twice.size(), lines.size());
    // place only multiplies by 0.5 size, so every coordinate scales linearly with it.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_NEAR(twice[i], 2.0f * lines[i], 1e-4f);
    }
}

}  // namespace
