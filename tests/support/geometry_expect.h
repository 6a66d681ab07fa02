// Component-wise expectations for the geometry value types.
#pragma once

#include "geometry/geometry.h"

#include <gtest/gtest.h>

// Each component fails as its own expectation, so a mismatch names the axis that differs.
inline void expect_vec_eq(const Vec3& actual, const Vec3& expected)
{
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
}

// The tolerance bounds x, y and z one by one, not the vector's length: being 0.1 off on all three
// axes still passes at tolerance 0.1.
inline void expect_vec_near(const Vec3& actual, const Vec3& expected, double tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline void expect_quat_eq(const Quaternion& actual, const Quaternion& expected)
{
    EXPECT_EQ(actual.w, expected.w);
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
}

// Compared component by component like vectors, so a quaternion and its negation do not count as
// near.
inline void expect_quat_near(const Quaternion& actual, const Quaternion& expected, double tolerance)
{
    EXPECT_NEAR(actual.w, expected.w, tolerance);
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}
