// Small value types for all spatial computation: double-precision vectors,
// quaternions and rotation matrices for the camera, and a single-precision
// vector for the particle field.
//
// Conventions the camera code relies on:
//  - quaternion components are ordered w, x, y, z (w is the scalar part);
//  - the quaternion product is the Hamilton product, left operand first;
//  - matrices are stored row by row and multiply column vectors.
#pragma once

#include <ostream>

constexpr double PI = 3.14159265358979323846;

struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;

    Vec3() = default;
    Vec3(double x, double y, double z);

    Vec3 operator+(const Vec3& other) const;
    Vec3 operator*(const double& scalar) const;
};

struct Vec3f {
    float x = 0.0f, y = 0.0f, z = 0.0f;

    Vec3f() = default;
    Vec3f(float x, float y, float z);
};

struct Quaternion {
    double w = 1.0, x = 0.0, y = 0.0, z = 0.0;

    Quaternion() = default;
    Quaternion(double w, double x, double y, double z);
    // The rotation by `angle` radians about `axis` (any non-zero length),
    // counter-clockwise as seen from the axis tip.
    Quaternion(const Vec3& axis, double angle);

    // Hamilton product: the right operand acts first.
    Quaternion operator*(const Quaternion& other) const;
};

struct Matrix3 {
    // Row by row: entry (row i, column j) is m[3 * i + j].
    double m[9] = {};

    Matrix3() = default;
    Matrix3(double m0, double m1, double m2, double m3, double m4, double m5, double m6,
            double m7, double m8);

    Vec3 operator*(const Vec3& v) const;
};

Quaternion normalized(const Quaternion& q);

// The rotation matrix of q, with the diagonal formed from all four squares:
// a quaternion of squared length n gives n times a rotation matrix.
Matrix3 to_matrix(const Quaternion& q);

// Shortens v in place by `amount`, keeping its direction; a vector no longer
// than the amount becomes exactly zero.
void shorten(Vec3& v, float amount);

// "vector:" / "[x,\ty,\tz]" and "quaternion:" / "[w,\tx,\ty,\tz]", each line
// ended with std::endl, numbers in the stream's current format.
std::ostream& operator<<(std::ostream& out, const Vec3& v);
std::ostream& operator<<(std::ostream& out, const Quaternion& q);
