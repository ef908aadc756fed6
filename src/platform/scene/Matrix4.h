#pragma once

#include "Quaternion.h"
#include "Vector3.h"

#include <array>

// A 4×4 transform acting on column vectors (p' = M·p), stored column by column: m[c·4 + r].
struct Matrix4 {
    std::array<double, 16> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    double at(int row, int column) const { return m[size_t(column * 4 + row)]; }
    double &at(int row, int column) { return m[size_t(column * 4 + row)]; }
    friend bool operator==(const Matrix4 &, const Matrix4 &) = default;

    static Matrix4 identity() { return {}; }
    static Matrix4 translation(const Vector3 &t);
    static Matrix4 scaling(const Vector3 &s);
    static Matrix4 rotation(const Quaternion &q);
    // Translation · rotation · scale: scaled first, then turned, then moved.
    static Matrix4 withTRS(const Vector3 &t, const Quaternion &r, const Vector3 &s);
    // From sixteen numbers written row by row in the row-vector convention (p' = p·M, the
    // translation in the last row), as scene files write them.
    static Matrix4 fromRowVectorRows(const double *values);
    // A perspective view along −z: vertical field `fovY` radians, width/height `aspect`; depth
    // from `zNear` (0) to `zFar` (1) after the division by w.
    static Matrix4 perspective(double fovY, double aspect, double zNear, double zFar);
    // An orthographic view along −z showing ±`halfHeight` vertically; depth as above.
    static Matrix4 orthographic(double halfHeight, double aspect, double zNear, double zFar);

    Matrix4 operator*(const Matrix4 &b) const;
    // The inverse; false (and the identity) when the matrix is singular or not finite.
    bool inverted(Matrix4 *out) const;
    Vector3 transformPoint(const Vector3 &p) const;     // with the division by w
    Vector3 transformDirection(const Vector3 &v) const; // no translation
    // Homogeneous: (x, y, z, 1) → the four components.
    void transform(const Vector3 &p, double out[4]) const;
    // Of the upper-left 3×3 part: below zero when the transform mirrors.
    double determinant3() const;
    // Translation, rotation and scale whose product gives this matrix when it has no shear
    // (a mirror becomes a negative x scale). False when the matrix cannot be split.
    bool decompose(Vector3 *translation, Quaternion *rotation, Vector3 *scale) const;
};
