// The arithmetic of the fixed-function GL that the web build draws with:
// matrices, the attenuated size of a point, which colour a fragment takes,
// the resampling and mipmap levels of a sprite image, and the wire teapot's
// lines. Plain C++ without any GL, so that it runs and is tested natively as
// well as in WebAssembly; the WebGL calls (webgl_layer.cpp) sit on top of it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace fixed_function {

// A 4 x 4 matrix stored column by column, as glLoadMatrixd takes it:
// entry (row r, column c) is m[4 * c + r].
using Matrix4 = std::array<double, 16>;

Matrix4 identity_matrix();

// The matrix glFrustum multiplies onto the current one.
Matrix4 frustum_matrix(double left, double right, double bottom, double top, double near_plane,
                       double far_plane);

// a * b: b acts first on a column vector.
Matrix4 multiply(const Matrix4& a, const Matrix4& b);

// m * (x, y, z, 1).
std::array<double, 4> transform_point(const Matrix4& m, double x, double y, double z);

// The point-size state of ARB_point_parameters.
struct PointParameters {
    float size = 1.0f;                                  // glPointSize
    std::array<float, 3> attenuation{1.0f, 0.0f, 0.0f};  // constant, linear, quadratic
    float size_min = 0.0f;
    float size_max = 1.0f;  // set to the largest size the implementation draws
    float fade_threshold = 1.0f;
};

// How one point is drawn: its width in pixels, and the factor its alpha is
// multiplied by when it is thinner than the fade threshold.
struct PointDraw {
    float size = 1.0f;
    float alpha_scale = 1.0f;
};

// The published rule: the derived size is size * sqrt(1 / (a + b d + c d^2))
// for a point at eye distance d, clamped to [size_min, size_max]. A derived
// size below the fade threshold draws the point at the threshold with its
// alpha scaled by (derived / threshold)^2. The width is then clamped to what
// the implementation can draw, [range_min, range_max].
PointDraw attenuated_point(const PointParameters& parameters, double eye_distance, float range_min,
                           float range_max);

// Where a fragment's colour comes from under GL_MODULATE, the one texture
// environment there is. Each answer has a shader program of its own.
enum class FragmentColour {
    vertex,        // the vertex colour alone
    sprite_texel,  // times the texel at the fragment's place in its point sprite
    corner_texel,  // times the texel at the current texture coordinate, (0, 0)
};

// The state one draw is made under.
struct DrawState {
    bool points = false;             // GL_POINTS, else lines
    bool texturing = false;          // GL_TEXTURE_2D enabled
    bool texture_has_image = false;  // the bound texture has its mipmap levels
    bool point_sprites = false;      // GL_POINT_SPRITE_ARB enabled
    bool coord_replace = false;      // GL_COORD_REPLACE_ARB set
};

// Texturing with a texture that has no image draws untextured, as the
// fixed-function GL does with an incomplete texture. Only points drawn as
// sprites with coordinate replacement take their texture coordinate from the
// fragment's place in the point; everything else uses the current one, which
// the program never changes from (0, 0).
FragmentColour fragment_colour(const DrawState& state);

// An image of packed 8-bit RGBA pixels, rows in GL order (first row at the bottom).
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes
};

// The size GLU's mipmap builder gives a side of `size` pixels: the nearest
// power of two, a size exactly between two of them going to the larger one
// (3 -> 4, 6 -> 8, 48 -> 64, 5 -> 4, 100 -> 128). Sizes below 1 give 1.
int nearest_power_of_two(int size);

// Resamples an image to width x height with a box filter: every new pixel
// is the area-weighted mean of the source pixels it covers, rounded to the
// nearest byte.
RgbaImage scale_image(const RgbaImage& source, int width, int height);

// The next mipmap level: each side halved (a side of 1 stays 1), every pixel
// the rounded mean of the two or four it replaces.
RgbaImage halve_image(const RgbaImage& source);

// Every mipmap level gluBuild2DMipmaps makes of an image: the image rescaled
// to the nearest powers of two (then halved while a side exceeds max_size),
// followed by its halvings down to 1 x 1.
std::vector<RgbaImage> mipmap_levels(const RgbaImage& image, int max_size);

// The line segments of GLUT's wire teapot of the given size, as pairs of
// (x, y, z) points in model coordinates: the classic Bezier patches, each
// evaluated on a 10 x 10 grid and drawn as its grid lines, the rim, body,
// lid and bottom mirrored into all four quadrants and the handle and spout
// across the xz plane, then turned upright and centred as GLUT does.
std::vector<float> wire_teapot_lines(double size);

}  // namespace fixed_function
