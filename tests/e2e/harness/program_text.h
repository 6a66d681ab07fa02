// Reading what the program shows: the statistics caption and the camera
// pose it prints, plus the little camera geometry the cases need to judge them.
#pragma once

#include <optional>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

// The program's one line for a first video mode that can't be set, whatever
// stood in the way.
constexpr const char* VIDEO_MODE_FAILURE_LINE = "Can't set video mode! Exiting.";

// "<notice> Program info : average fps=<n>\t; maximal fps=<n>\t; minimal fps=<n>;"
struct StatisticsCaption {
    std::string notice;  // without the blank that follows it
    double average = 0.0;
    double maximal = 0.0;
    double minimal = 0.0;
};

// nullopt unless the text has exactly that shape, the notice is one short
// line of text and every number is written as printf's %.4g writes it.
std::optional<StatisticsCaption> parse_statistics_caption(const std::string& text);

// True when `text` is exactly what %.4g makes of the number it denotes
// (at most four significant digits, no trailing zeros, exponent form outside
// 1e-4 .. 1e4, "inf" for infinity).
bool is_four_digit_general(const std::string& text);

struct Vec {
    double x = 0.0, y = 0.0, z = 0.0;
};
Vec operator-(const Vec& a, const Vec& b);
Vec operator*(const Vec& a, double s);
double dot(const Vec& a, const Vec& b);
double length(const Vec& a);
Vec normalised(const Vec& a);

struct Quat {
    double w = 1.0, x = 0.0, y = 0.0, z = 0.0;
};
Quat operator*(const Quat& a, const Quat& b);  // Hamilton product, a first
Quat conjugate(const Quat& q);
Quat normalised(const Quat& q);
// The rotation of q applied to v (q normalised first).
Vec rotate(const Quat& q, const Vec& v);

// One camera pose as the program prints it: four lines, "vector:",
// "[x,\ty,\tz]", "quaternion:", "[w,\tx,\ty,\tz]".
struct Pose {
    Vec position;
    Quat orientation;
    std::string text;  // the four lines as printed, newlines included
};

// Every complete pose in the output, in order. Lines that are not part of a
// pose are skipped.
std::vector<Pose> parse_poses(const std::string& output);

// The direction the camera looks along: its local -z axis in world coordinates.
Vec view_direction(const Quat& orientation);

// Where a world point shows in a window of the given size for a camera at
// `pose`: pixel x from the left, y from the top, and whether it lies in front
// of the camera. The frustum is the program's: near-plane half-extents
// width/diagonal * sin(45 deg) * near, likewise for the height.
struct Projection {
    double x = 0.0, y = 0.0;
    bool in_front = false;
};
Projection project(const Pose& pose, const Vec& world_point, int width, int height);

// Sanitizer options (NAME=VALUE pairs joined by ':') with the file named by
// suppressions= replaced by what `copy` returns for it; the rest unchanged.
std::string with_suppressions_copied(const std::string& options,
                                     const std::function<std::string(const std::string&)>& copy);

}  // namespace e2e
