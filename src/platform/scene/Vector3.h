/*
 * Small value type for vector arithmetic in doubles, where each operation returns a new vector and
 * leaves its operands unchanged.
 */
#pragma once

#include <cmath>

// A point or direction of the scene, in scene units (right-handed, y up).
struct Vector3 {
    double x = 0, y = 0, z = 0;

    constexpr Vector3() = default;
    constexpr Vector3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    friend constexpr Vector3 operator+(const Vector3 &a, const Vector3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vector3 operator-(const Vector3 &a, const Vector3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vector3 operator-(const Vector3 &a) { return {-a.x, -a.y, -a.z}; }
    friend constexpr Vector3 operator*(const Vector3 &a, double k) { return {a.x * k, a.y * k, a.z * k}; }
    friend constexpr Vector3 operator*(double k, const Vector3 &a) { return a * k; }
    // Compares components exactly, with no tolerance; a vector holding a NaN is not even equal to
    // itself.
    friend constexpr bool operator==(const Vector3 &, const Vector3 &) = default;

    constexpr double dot(const Vector3 &b) const { return x * b.x + y * b.y + z * b.z; }
    // Order matters: (1, 0, 0) cross (0, 1, 0) is (0, 0, 1), and swapping them gives (0, 0, -1).
    constexpr Vector3 cross(const Vector3 &b) const { return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x}; }
    double length() const { return std::sqrt(dot(*this)); }
    // The zero vector stays zero.
    Vector3 normalized() const
    {
        const double l = length();
        // A NaN length also fails this test and gives zero, whereas an infinite component yields
        // NaN.
        return l > 0 ? *this * (1 / l) : Vector3();
    }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
};
