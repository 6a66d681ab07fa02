/*
 * Turns the program's printed text into values the cases can check, and supplies the small vector
 * and quaternion algebra they use to judge a camera pose. parse_statistics_caption matches the
 * caption's shape with a regex, then accepts each number only when is_four_digit_general finds it
 * spelled the way %.4g spells it. parse_poses splits output into complete lines and picks out
 * four-line pose blocks. project and view_direction rely on rotate, which is built on the Hamilton
 * product and conjugate, to place a world point in window pixels. with_suppressions_copied
 * rewrites only the suppressions= options and keeps every other option as it was.
 */
#include "tests/e2e/harness/program_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>

namespace e2e {

namespace {

// Longest notice, in bytes, that the caption parser accepts.
constexpr size_t MAX_NOTICE_LENGTH = 80;

// Converts only text in the %.4g spelling; on false, value is left untouched.
bool parse_number(const std::string& text, double& value)
{
    if (!is_four_digit_general(text)) {
        return false;
    }
    value = std::strtod(text.c_str(), nullptr);
    return true;
}

}  // namespace

// Rejects empty and over-long text first, then requires strtod to consume every byte, so leading
// blanks, trailing text or a partial number fail. The value is printed again with %.4g and
// compared byte for byte: "1e-05" passes, while "0.00001" and "45.450" fail because %.4g writes
// them as "1e-05" and "45.45".
bool is_four_digit_general(const std::string& text)
{
    if (text.empty() || text.size() > 16) {
        return false;
    }
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) {
        return false;
    }
    char formatted[64];
    std::snprintf(formatted, sizeof formatted, "%.4g", value);
    return text == formatted;
}

std::optional<StatisticsCaption> parse_statistics_caption(const std::string& text)
{
    // Compiled once. The notice is (.+) and each number is any run without a tab or semicolon;
    // parse_number tightens the numbers afterwards.
    static const std::regex shape(
        "^(.+) Program info : average fps=([^\\t;]+)\\t; maximal fps=([^\\t;]+)\\t; minimal fps=([^\\t;]+);$");
    std::smatch match;
    if (!std::regex_match(text, match, shape)) {
        return std::nullopt;
    }
    StatisticsCaption caption;
    caption.notice = match[1].str();
    const std::string& notice = caption.notice;
    // front and back are safe to call because .+ matched at least one character. A notice longer
    // than 80 bytes, with a blank at either end, or with a tab or line break inside makes the
    // whole caption invalid.
    if (notice.size() > MAX_NOTICE_LENGTH || std::isspace(static_cast<unsigned char>(notice.front())) ||
        std::isspace(static_cast<unsigned char>(notice.back())) ||
        notice.find_first_of("\t\n\r") != std::string::npos) {
        return std::nullopt;
    }
    // For "average fps=45.45", average becomes 45.45, but a single number such as "45.450" that
    // fails parse_number rejects the whole caption.
    if (!parse_number(match[2].str(), caption.average) || !parse_number(match[3].str(), caption.maximal) ||
        !parse_number(match[4].str(), caption.minimal)) {
        return std::nullopt;
    }
    return caption;
}

Vec operator-(const Vec& a, const Vec& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec operator*(const Vec& a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}

double dot(const Vec& a, const Vec& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double length(const Vec& a)
{
    return std::sqrt(dot(a, a));
}

Vec normalised(const Vec& a)
{
    return a * (1.0 / length(a));
}

Quat operator*(const Quat& a, const Quat& b)
{
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

Quat conjugate(const Quat& q)
{
    return {q.w, -q.x, -q.y, -q.z};
}

Quat normalised(const Quat& q)
{
    // Divides by the norm, so the result has unit length and its conjugate is its inverse.
    const double k = 1.0 / std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    return {q.w * k, q.x * k, q.y * k, q.z * k};
}

Vec rotate(const Quat& q, const Vec& v)
{
    // Normalising first lets a quaternion of any nonzero length rotate without scaling. v is
    // embedded as a pure quaternion, and the vector part of q v q* is the rotated v.
    const Quat unit = normalised(q);
    const Quat image = unit * Quat{0.0, v.x, v.y, v.z} * conjugate(unit);
    return {image.x, image.y, image.z};
}

std::vector<Pose> parse_poses(const std::string& output)
{
    // A number as the default stream format writes it, then ",\t" between them.
    static const std::string number = "(-?(?:inf|nan|[0-9.]+(?:e[-+][0-9]+)?))";
    static const std::regex position_line("^\\[" + number + ",\\t" + number + ",\\t" + number + "\\]$");
    static const std::regex orientation_line("^\\[" + number + ",\\t" + number + ",\\t" + number + ",\\t" +
                                             number + "\\]$");
    std::vector<std::string> lines;
    std::istringstream stream(output);
    std::string line;
    // Only lines ended by a newline are kept. getline sets eof only when it reaches the end
    // without a delimiter, so output ending in "\n" keeps its last line, while an unterminated
    // tail is dropped.
    while (std::getline(stream, line)) {
        if (stream.eof()) {
            break;  // an unfinished last line: the rest is still on its way
        }
        lines.push_back(line);
    }
    std::vector<Pose> poses;
    std::smatch p;
    std::smatch q;
    // Written as i + 3 < size so that fewer than four lines runs no iteration instead of wrapping
    // the unsigned subtraction.
    for (size_t i = 0; i + 3 < lines.size(); ++i) {
        // A block counts only when both header lines match exactly and both bracket lines match
        // their regexes. Otherwise the scan moves on by one line, so a pose may start anywhere in
        // the output.
        if (lines[i] != "vector:" || lines[i + 2] != "quaternion:" ||
            !std::regex_match(lines[i + 1], p, position_line) || !std::regex_match(lines[i + 3], q, orientation_line)) {
            continue;
        }
        Pose pose;
        pose.position = {std::strtod(p[1].str().c_str(), nullptr), std::strtod(p[2].str().c_str(), nullptr),
                         std::strtod(p[3].str().c_str(), nullptr)};
        pose.orientation = {std::strtod(q[1].str().c_str(), nullptr), std::strtod(q[2].str().c_str(), nullptr),
                            std::strtod(q[3].str().c_str(), nullptr), std::strtod(q[4].str().c_str(), nullptr)};
        pose.text = lines[i] + "\n" + lines[i + 1] + "\n" + lines[i + 2] + "\n" + lines[i + 3] + "\n";
        poses.push_back(pose);
        // Together with ++i, this steps past all four lines of the pose just taken, so blocks
        // never overlap.
        i += 3;
    }
    return poses;
}

Vec view_direction(const Quat& orientation)
{
    return rotate(orientation, Vec{0.0, 0.0, -1.0});
}

Projection project(const Pose& pose, const Vec& world_point, int width, int height)
{
    // Into camera coordinates: the inverse rotation of the offset.
    const Vec eye = rotate(conjugate(normalised(pose.orientation)), world_point - pose.position);
    const double diagonal = std::sqrt(static_cast<double>(width) * width + static_cast<double>(height) * height);
    // sin(pi/4), about 0.7071, is shared between the axes in proportion to width and height. For
    // 640x480 the diagonal is 800, so tan_x is about 0.5657 and tan_y about 0.4243.
    const double half_diagonal_tangent = std::sin(std::acos(-1.0) / 4.0);  // near plane cancels out
    const double tan_x = width / diagonal * half_diagonal_tangent;
    const double tan_y = height / diagonal * half_diagonal_tangent;
    Projection result;
    // eye holds the offset in camera axes, since the conjugate of the normalised orientation is
    // its inverse rotation. Only a point with negative camera z lies in front; otherwise depth is
    // zero or negative, and x and y carry no on-screen meaning.
    result.in_front = eye.z < 0.0;
    const double depth = -eye.z;
    const double ndc_x = eye.x / depth / tan_x;
    const double ndc_y = eye.y / depth / tan_y;
    // Normalised coordinates from -1 to 1 map to 0..width and, flipped, to height..0, so y grows
    // downward. A point straight ahead lands at (320, 240) in a 640x480 window.
    result.x = (ndc_x + 1.0) * 0.5 * width;
    result.y = (1.0 - ndc_y) * 0.5 * height;
    return result;
}

std::string with_suppressions_copied(const std::string& options,
                                     const std::function<std::string(const std::string&)>& copy)
{
    const std::string key = "suppressions=";
    std::string result;
    std::size_t start = 0;
    for (;;) {
        // Splits on every ':'. An empty string yields one empty option and comes back empty, and
        // an empty option between two colons is kept.
        const std::size_t end = options.find(':', start);
        std::string option = options.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Every option that begins with suppressions= is rewritten:
        // "halt_on_error=1:suppressions=/a.supp" becomes "halt_on_error=1:suppressions=" followed
        // by copy("/a.supp").
        if (option.compare(0, key.size(), key) == 0) {
            option = key + copy(option.substr(key.size()));
        }
        result += option;
        if (end == std::string::npos) {
            return result;
        }
        result += ':';
        start = end + 1;
    }
}

}  // namespace e2e
