/*
 * Implements the vector, quaternion and matrix arithmetic the camera flies with. An axis-angle
 * quaternion comes out unit length up to rounding; products of such quaternions go through
 * to_matrix, whose all-squares diagonal turns an unnormalised quaternion into a scaled rotation
 * rather than a skewed one, and normalized divides the length back out. Matrices are row-major and
 * act on column vectors. shorten serves the brake, and the stream operators serve the pose print.
 */
#include "geometry/geometry.h"

#include <cmath>

Vec3::Vec3(double x, double y, double z) : x(x), y(y), z(z) {}

Vec3 Vec3::operator+(const Vec3& other) const
{
    return Vec3(x + other.x, y + other.y, z + other.z);
}

Vec3 Vec3::operator*(const double& scalar) const
{
    return Vec3(x * scalar, y * scalar, z * scalar);
}

Vec3f::Vec3f(float x, float y, float z) : x(x), y(y), z(z) {}

Quaternion::Quaternion(double w, double x, double y, double z) : w(w), x(x), y(y), z(z) {}

Quaternion::Quaternion(const Vec3& axis, double angle)
{
    // The quaternion holds half the turn, so an angle of pi/2 gives w = cos(pi/4), about 0.7071.
    const double half = angle * 0.5;
    // Dividing by the axis length accepts an axis of any non-zero length; a zero axis makes k
    // infinite and the components NaN.
    const double k = 1.0 / std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    const double s = std::sin(half);
    w = std::cos(half);
    x = s * (axis.x * k);
    y = s * (axis.y * k);
    z = s * (axis.z * k);
}

Quaternion Quaternion::operator*(const Quaternion& b) const
{
    const Quaternion& a = *this;
    // Checked on i * j: a = (0,1,0,0) and b = (0,0,1,0) leave only a.x * b.y in z, giving k =
    // (0,0,0,1).
    return Quaternion(a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
                      a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                      a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                      a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w);
}

Matrix3::Matrix3(double m0, double m1, double m2, double m3, double m4, double m5, double m6,
                 double m7, double m8)
    : m{m0, m1, m2, m3, m4, m5, m6, m7, m8}
{
}

Vec3 Matrix3::operator*(const Vec3& v) const
{
    return Vec3(m[0] * v.x + m[1] * v.y + m[2] * v.z,
                m[3] * v.x + m[4] * v.y + m[5] * v.z,
                m[6] * v.x + m[7] * v.y + m[8] * v.z);
}

Quaternion normalized(const Quaternion& q)
{
    const double k = 1.0 / std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    return Quaternion(q.w * k, q.x * k, q.y * k, q.z * k);
}

Matrix3 to_matrix(const Quaternion& q)
{
    const double w = q.w, x = q.x, y = q.y, z = q.z;
    // The diagonal keeps all four squares rather than 1 - 2(..): an
    // unnormalised quaternion scales the matrix instead of skewing it.
    return Matrix3(w * w + x * x - y * y - z * z, 2 * (x * y - w * z), 2 * (x * z + w * y),
                   2 * (x * y + w * z), w * w - x * x + y * y - z * z, 2 * (y * z - w * x),
                   2 * (x * z - w * y), 2 * (y * z + w * x), w * w - x * x - y * y + z * z);
}

void shorten(Vec3& v, float amount)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A length no greater than the amount goes to the else branch and becomes zero instead of
    // reversing, and a zero vector with amount 0 lands there too, so k never divides by zero;
    // length 5 with amount 3 leaves length 2 in the same direction.
    if (length > static_cast<double>(amount)) {
        const double k = 1.0 / length;
        const double remaining = length - amount;
        v.x = (v.x * k) * remaining;
        v.y = (v.y * k) * remaining;
        v.z = (v.z * k) * remaining;
    } else {
        v = Vec3(0.0, 0.0, 0.0);
    }
}

std::ostream& operator<<(std::ostream& out, const Vec3& v)
{
    // std::endl flushes after each line, so every pose print is written out at once.
    out << "vector:" << std::endl;
    out << "[" << v.x << ",\t" << v.y << ",\t" << v.z << "]" << std::endl;
    return out;
}

std::ostream& operator<<(std::ostream& out, const Quaternion& q)
{
    out << "quaternion:" << std::endl;
    out << "[" << q.w << ",\t" << q.x << ",\t" << q.y << ",\t" << q.z << "]" << std::endl;
    return out;
}
