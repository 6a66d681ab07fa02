/*
 * Pure arithmetic behind the web GL layer, with no GL calls and no shared state. Matrices are
 * column-major arrays of 16 doubles. multiply composes two of them with the right factor acting
 * first, and transform_point applies one to (x, y, z, 1). attenuated_point and fragment_colour
 * each turn a snapshot of state into a result. mipmap_levels chains nearest_power_of_two, one
 * scale_image and repeated halve_image calls. wire_teapot_lines evaluates the patch tables with
 * bernstein and evaluate_patch, mirrors them and emits line endpoints.
 */
#include "web/gl/fixed_function.h"

#include <algorithm>
#include <cmath>

namespace fixed_function {

Matrix4 identity_matrix()
{
    return {1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
}

Matrix4 frustum_matrix(double left, double right, double bottom, double top, double near_plane,
                       double far_plane)
{
    Matrix4 m{};
    // Eye z = -near maps to NDC -1 and z = -far to +1, with m[11] = -1 putting -z into w. For n =
    // 0.1, f = 100: m[10] = -100.1 / 99.9, m[14] = -20 / 99.9. Equal bounds divide by zero;
    // glFrustum in the layer rejects them before calling.
    m[0] = 2.0 * near_plane / (right - left);
    m[5] = 2.0 * near_plane / (top - bottom);
    m[8] = (right + left) / (right - left);
    m[9] = (top + bottom) / (top - bottom);
    m[10] = -(far_plane + near_plane) / (far_plane - near_plane);
    m[11] = -1.0;
    m[14] = -2.0 * far_plane * near_plane / (far_plane - near_plane);
    return m;
}

Matrix4 multiply(const Matrix4& a, const Matrix4& b)
{
    Matrix4 product{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                // Entry (row, k) of a is a[4k + row] and (k, column) of b is b[4 column + k]: the
                // usual row-times-column sum, so for a translation times a scale a point is scaled
                // first.
                sum += a[4 * k + row] * b[4 * column + k];
            }
            product[4 * column + row] = sum;
        }
    }
    return product;
}

std::array<double, 4> transform_point(const Matrix4& m, double x, double y, double z)
{
    std::array<double, 4> result{};
    for (int row = 0; row < 4; ++row) {
        // Row r lies at m[r], m[4 + r], m[8 + r], m[12 + r]; the implicit w = 1 adds m[12 + r]
        // unscaled.
        result[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
    }
    return result;
}

PointDraw attenuated_point(const PointParameters& parameters, double eye_distance, float range_min,
                           float range_max)
{
    const std::array<float, 3>& a = parameters.attenuation;
    const double d = eye_distance;
    // Attenuation (1, 0, 0) gives factor 1 and keeps the size as set; a zero factor gives an
    // infinite root, which the size_max clamp bounds.
    const double factor = a[0] + a[1] * d + a[2] * d * d;
    double derived = parameters.size * std::sqrt(1.0 / factor);
    // This clamp precedes the fade test, so a size raised to size_min can still fade: 0.1 raised
    // to 2 with threshold 4 gets alpha 0.25.
    derived = std::min(std::max(derived, static_cast<double>(parameters.size_min)),
                       static_cast<double>(parameters.size_max));

    PointDraw draw;
    double width = derived;
    // A size exactly at the threshold keeps alpha_scale at its default 1.
    if (derived < parameters.fade_threshold) {
        const double ratio = derived / parameters.fade_threshold;
        draw.alpha_scale = static_cast<float>(ratio * ratio);
        width = parameters.fade_threshold;
    }
    // Applied last, so it can cut below size_max or the fade width: size 1000 with range_max 63
    // draws 63, and 0.5 with range_min 1 draws 1.
    draw.size = static_cast<float>(std::min(std::max(width, static_cast<double>(range_min)),
                                            static_cast<double>(range_max)));
    return draw;
}

FragmentColour fragment_colour(const DrawState& state)
{
    // Checked first, so sprites whose texture never got its levels draw in the vertex colour.
    if (!state.texturing || !state.texture_has_image) {
        return FragmentColour::vertex;
    }
    // Any textured draw that lacks one of the three samples the corner texel instead.
    if (state.points && state.point_sprites && state.coord_replace) {
        return FragmentColour::sprite_texel;
    }
    return FragmentColour::corner_texel;
}

int nearest_power_of_two(int size)
{
    if (size <= 1) {
        return 1;
    }
    int lower = 1;
    // Doubling while lower <= size / 2 leaves the largest power not above size: 100 stops at 64,
    // then 200 >= 192 gives 128, while 5 (lower 4) fails 10 >= 12 and gives 4.
    while (lower <= size / 2) {
        lower *= 2;
    }
    // size lies in [lower, 2 lower): the upper one wins from 3/2 lower on.
    return 2 * size >= 3 * lower ? 2 * lower : lower;
}

RgbaImage scale_image(const RgbaImage& source, int width, int height)
{
    RgbaImage scaled;
    scaled.width = width;
    scaled.height = height;
    // Zero-filled first, so an empty source yields an all-zero image of the requested size, and a
    // target side of 0 gives no pixels and no loop work.
    scaled.pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
    if (source.width <= 0 || source.height <= 0) {
        return scaled;
    }
    // Output pixel x covers source [x step_x, (x + 1) step_x); enlarging 1 to 2 gives step 0.5,
    // each new pixel half inside the one source pixel, taking its value.
    const double step_x = static_cast<double>(source.width) / width;
    const double step_y = static_cast<double>(source.height) / height;
    for (int y = 0; y < height; ++y) {
        const double y0 = y * step_y;
        const double y1 = y0 + step_y;
        for (int x = 0; x < width; ++x) {
            const double x0 = x * step_x;
            const double x1 = x0 + step_x;
            double sum[4] = {0.0, 0.0, 0.0, 0.0};
            double area = 0.0;
            // Starts at the pixel holding the interval's start and stops at the first one
            // beginning at or past its end, bounded by the source size too.
            for (int sy = static_cast<int>(y0); sy < source.height && sy < y1; ++sy) {
                const double cover_y = std::min(y1, sy + 1.0) - std::max(y0, static_cast<double>(sy));
                for (int sx = static_cast<int>(x0); sx < source.width && sx < x1; ++sx) {
                    const double cover = cover_y * (std::min(x1, sx + 1.0) - std::max(x0, static_cast<double>(sx)));
                    if (cover <= 0.0) {
                        continue;
                    }
                    const std::uint8_t* p = &source.pixels[(static_cast<std::size_t>(sy) * source.width + sx) * 4];
                    for (int c = 0; c < 4; ++c) {
                        sum[c] += cover * p[c];
                    }
                    area += cover;
                }
            }
            std::uint8_t* out = &scaled.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            for (int c = 0; c < 4; ++c) {
                // Dividing by the covered area normalises the weights; lround takes halves away
                // from zero, so 127.5 becomes 128.
                out[c] = static_cast<std::uint8_t>(std::lround(sum[c] / area));
            }
        }
    }
    return scaled;
}

RgbaImage halve_image(const RgbaImage& source)
{
    RgbaImage half;
    // Integer halving would drop an odd last column or row, but mipmap_levels passes only powers
    // of two, so each side is even or 1.
    half.width = std::max(1, source.width / 2);
    half.height = std::max(1, source.height / 2);
    half.pixels.assign(static_cast<std::size_t>(half.width) * half.height * 4, 0);
    // A side of 1 is not paired: a 1 x 2 image averages its two pixels vertically with count 2.
    const int span_x = source.width > 1 ? 2 : 1;
    const int span_y = source.height > 1 ? 2 : 1;
    const int count = span_x * span_y;
    for (int y = 0; y < half.height; ++y) {
        for (int x = 0; x < half.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                for (int dy = 0; dy < span_y; ++dy) {
                    for (int dx = 0; dx < span_x; ++dx) {
                        const std::size_t at =
                            (static_cast<std::size_t>(span_y * y + dy) * source.width + span_x * x + dx) * 4 + c;
                        sum += source.pixels[at];
                    }
                }
                // Adding count / 2 before the integer divide rounds halves up: (10 + 2) / 4 = 3
                // for a mean of 2.5.
                half.pixels[(static_cast<std::size_t>(y) * half.width + x) * 4 + c] =
                    static_cast<std::uint8_t>((sum + count / 2) / count);
            }
        }
    }
    return half;
}

std::vector<RgbaImage> mipmap_levels(const RgbaImage& image, int max_size)
{
    int width = nearest_power_of_two(image.width);
    int height = nearest_power_of_two(image.height);
    // Both sides halve together until neither exceeds max_size or the image is 1 x 1: 128 x 32
    // under 64 becomes 64 x 16.
    while ((width > max_size || height > max_size) && (width > 1 || height > 1)) {
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
    }
    std::vector<RgbaImage> levels;
    // An image already at the chosen sizes becomes level 0 without resampling.
    levels.push_back(width == image.width && height == image.height ? image : scale_image(image, width, height));
    // Stops only when both sides are 1; a side at 1 stays there, so 4 x 1 goes 2 x 1, then 1 x 1.
    while (levels.back().width > 1 || levels.back().height > 1) {
        levels.push_back(halve_image(levels.back()));
    }
    return levels;
}

namespace {

// The classic teapot: ten bicubic Bezier patches over 127 control points.
// Each patch lists its 16 control points, four rows of four.
constexpr int TEAPOT_PATCHES[10][16] = {
    {102, 103, 104, 105, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},                  // rim
    {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27},                // body, upper
    {24, 25, 26, 27, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40},                // body, lower
    {96, 96, 96, 96, 97, 98, 99, 100, 101, 101, 101, 101, 0, 1, 2, 3},               // lid, knob
    {0, 1, 2, 3, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117},        // lid
    {118, 118, 118, 118, 124, 122, 119, 121, 123, 126, 125, 120, 40, 39, 38, 37},    // bottom
    {41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56},                // handle, upper
    {53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 28, 65, 66, 67},                // handle, lower
    {68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83},                // spout, base
    {80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95},                // spout, tip
};
// The patches before this one are mirrored into all four quadrants, the rest
// across the xz plane only.
constexpr int FIRST_HALF_MIRRORED_PATCH = 6;

// Coordinates in the patch data's axes, z the height from 0 to 3.15, with y zero or negative so
// the mirror copies supply the rest. A point listed four times in a patch row collapses that edge:
// 96 is the knob's top, 118 the bottom's centre.
constexpr float TEAPOT_POINTS[127][3] = {
    {0.2f, 0.0f, 2.7f}, {0.2f, -0.112f, 2.7f}, {0.112f, -0.2f, 2.7f}, {0.0f, -0.2f, 2.7f},
    {1.3375f, 0.0f, 2.53125f}, {1.3375f, -0.749f, 2.53125f}, {0.749f, -1.3375f, 2.53125f},
    {0.0f, -1.3375f, 2.53125f}, {1.4375f, 0.0f, 2.53125f}, {1.4375f, -0.805f, 2.53125f},
    {0.805f, -1.4375f, 2.53125f}, {0.0f, -1.4375f, 2.53125f}, {1.5f, 0.0f, 2.4f}, {1.5f, -0.84f, 2.4f},
    {0.84f, -1.5f, 2.4f}, {0.0f, -1.5f, 2.4f}, {1.75f, 0.0f, 1.875f}, {1.75f, -0.98f, 1.875f},
    {0.98f, -1.75f, 1.875f}, {0.0f, -1.75f, 1.875f}, {2.0f, 0.0f, 1.35f}, {2.0f, -1.12f, 1.35f},
    {1.12f, -2.0f, 1.35f}, {0.0f, -2.0f, 1.35f}, {2.0f, 0.0f, 0.9f}, {2.0f, -1.12f, 0.9f},
    {1.12f, -2.0f, 0.9f}, {0.0f, -2.0f, 0.9f}, {-2.0f, 0.0f, 0.9f}, {2.0f, 0.0f, 0.45f},
    {2.0f, -1.12f, 0.45f}, {1.12f, -2.0f, 0.45f}, {0.0f, -2.0f, 0.45f}, {1.5f, 0.0f, 0.225f},
    {1.5f, -0.84f, 0.225f}, {0.84f, -1.5f, 0.225f}, {0.0f, -1.5f, 0.225f}, {1.5f, 0.0f, 0.15f},
    {1.5f, -0.84f, 0.15f}, {0.84f, -1.5f, 0.15f}, {0.0f, -1.5f, 0.15f}, {-1.6f, 0.0f, 2.025f},
    {-1.6f, -0.3f, 2.025f}, {-1.5f, -0.3f, 2.25f}, {-1.5f, 0.0f, 2.25f}, {-2.3f, 0.0f, 2.025f},
    {-2.3f, -0.3f, 2.025f}, {-2.5f, -0.3f, 2.25f}, {-2.5f, 0.0f, 2.25f}, {-2.7f, 0.0f, 2.025f},
    {-2.7f, -0.3f, 2.025f}, {-3.0f, -0.3f, 2.25f}, {-3.0f, 0.0f, 2.25f}, {-2.7f, 0.0f, 1.8f},
    {-2.7f, -0.3f, 1.8f}, {-3.0f, -0.3f, 1.8f}, {-3.0f, 0.0f, 1.8f}, {-2.7f, 0.0f, 1.575f},
    {-2.7f, -0.3f, 1.575f}, {-3.0f, -0.3f, 1.35f}, {-3.0f, 0.0f, 1.35f}, {-2.5f, 0.0f, 1.125f},
    {-2.5f, -0.3f, 1.125f}, {-2.65f, -0.3f, 0.9375f}, {-2.65f, 0.0f, 0.9375f}, {-2.0f, -0.3f, 0.9f},
    {-1.9f, -0.3f, 0.6f}, {-1.9f, 0.0f, 0.6f}, {1.7f, 0.0f, 1.425f}, {1.7f, -0.66f, 1.425f},
    {1.7f, -0.66f, 0.6f}, {1.7f, 0.0f, 0.6f}, {2.6f, 0.0f, 1.425f}, {2.6f, -0.66f, 1.425f},
    {3.1f, -0.66f, 0.825f}, {3.1f, 0.0f, 0.825f}, {2.3f, 0.0f, 2.1f}, {2.3f, -0.25f, 2.1f},
    {2.4f, -0.25f, 2.025f}, {2.4f, 0.0f, 2.025f}, {2.7f, 0.0f, 2.4f}, {2.7f, -0.25f, 2.4f},
    {3.3f, -0.25f, 2.4f}, {3.3f, 0.0f, 2.4f}, {2.8f, 0.0f, 2.475f}, {2.8f, -0.25f, 2.475f},
    {3.525f, -0.25f, 2.49375f}, {3.525f, 0.0f, 2.49375f}, {2.9f, 0.0f, 2.475f}, {2.9f, -0.15f, 2.475f},
    {3.45f, -0.15f, 2.5125f}, {3.45f, 0.0f, 2.5125f}, {2.8f, 0.0f, 2.4f}, {2.8f, -0.15f, 2.4f},
    {3.2f, -0.15f, 2.4f}, {3.2f, 0.0f, 2.4f}, {0.0f, 0.0f, 3.15f}, {0.8f, 0.0f, 3.15f},
    {0.8f, -0.45f, 3.15f}, {0.45f, -0.8f, 3.15f}, {0.0f, -0.8f, 3.15f}, {0.0f, 0.0f, 2.85f},
    {1.4f, 0.0f, 2.4f}, {1.4f, -0.784f, 2.4f}, {0.784f, -1.4f, 2.4f}, {0.0f, -1.4f, 2.4f},
    {0.4f, 0.0f, 2.55f}, {0.4f, -0.224f, 2.55f}, {0.224f, -0.4f, 2.55f}, {0.0f, -0.4f, 2.55f},
    {1.3f, 0.0f, 2.55f}, {1.3f, -0.728f, 2.55f}, {0.728f, -1.3f, 2.55f}, {0.0f, -1.3f, 2.55f},
    {1.3f, 0.0f, 2.4f}, {1.3f, -0.728f, 2.4f}, {0.728f, -1.3f, 2.4f}, {0.0f, -1.3f, 2.4f},
    {0.0f, 0.0f, 0.0f}, {1.425f, -0.798f, 0.0f}, {1.5f, 0.0f, 0.075f}, {1.425f, 0.0f, 0.0f},
    {0.798f, -1.425f, 0.0f}, {0.0f, -1.5f, 0.075f}, {0.0f, -1.425f, 0.0f}, {1.5f, -0.84f, 0.075f},
    {0.84f, -1.5f, 0.075f},
};

// GLUT draws the wire teapot with a grid of this many steps each way.
constexpr int TEAPOT_GRID = 10;

struct Point3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

// The cubic Bernstein weights at t.
std::array<double, 4> bernstein(double t)
{
    // The weights sum to 1; at t = 0.5 they are 1/8, 3/8, 3/8, 1/8, and at t = 0 all fall on the
    // first control point.
    const double s = 1.0 - t;
    return {s * s * s, 3.0 * t * s * s, 3.0 * t * t * s, t * t * t};
}

Point3 evaluate_patch(const Point3 (&control)[4][4], double u, double v)
{
    const std::array<double, 4> bu = bernstein(u);
    const std::array<double, 4> bv = bernstein(v);
    Point3 p;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // v weights rows and u columns, so (0, 0) returns control[0][0] and each corner is hit
            // exactly.
            const double w = bv[row] * bu[column];
            p.x += w * control[row][column].x;
            p.y += w * control[row][column].y;
            p.z += w * control[row][column].z;
        }
    }
    return p;
}

}  // namespace

std::vector<float> wire_teapot_lines(double size)
{
    // Model (x, y, z) -> upright: moved down by 1.5, scaled by size / 2, then
    // turned a quarter turn about x so that the patch data's z axis points up.
    const double scale = 0.5 * size;
    // At size 10 the knob top (0, 0, 3.15) lands at (0, 8.25, 0) and the bottom centre at (0,
    // -7.5, 0).
    auto place = [scale](const Point3& p, std::vector<float>& out) {
        out.push_back(static_cast<float>(scale * p.x));
        out.push_back(static_cast<float>(scale * (p.z - 1.5)));
        out.push_back(static_cast<float>(-scale * p.y));
    };

    std::vector<float> lines;
    // Sign pairs for x and y; the two-copy patches use only the first two, differing in y alone,
    // and z is never mirrored.
    const int mirrors[4][2] = {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    for (int patch = 0; patch < 10; ++patch) {
        const int copies = patch < FIRST_HALF_MIRRORED_PATCH ? 4 : 2;
        for (int copy = 0; copy < copies; ++copy) {
            Point3 control[4][4];
            for (int i = 0; i < 16; ++i) {
                const float* c = TEAPOT_POINTS[TEAPOT_PATCHES[patch][i]];
                control[i / 4][i % 4] = {mirrors[copy][0] * static_cast<double>(c[0]),
                                         mirrors[copy][1] * static_cast<double>(c[1]), static_cast<double>(c[2])};
            }
            Point3 grid[TEAPOT_GRID + 1][TEAPOT_GRID + 1];
            for (int i = 0; i <= TEAPOT_GRID; ++i) {
                for (int j = 0; j <= TEAPOT_GRID; ++j) {
                    grid[i][j] = evaluate_patch(control, static_cast<double>(j) / TEAPOT_GRID,
                                                static_cast<double>(i) / TEAPOT_GRID);
                }
            }
            for (int i = 0; i <= TEAPOT_GRID; ++i) {
                for (int j = 0; j < TEAPOT_GRID; ++j) {
                    // Each pass emits two segments: along row i from column j to j + 1, and along
                    // column i from row j to j + 1, giving 11 rows and 11 columns of 10 segments
                    // per copy.
                    place(grid[i][j], lines);
                    place(grid[i][j + 1], lines);
                    place(grid[j][i], lines);
                    place(grid[j + 1][i], lines);
                }
            }
        }
    }
    return lines;
}

}  // namespace fixed_function
