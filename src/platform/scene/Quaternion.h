#pragma once

#include "Vector3.h"

// A rotation as a unit quaternion (x, y, z, w): the axis times the sine of half the angle,
// and the cosine of half the angle. (0, 0, 0, 1) turns nothing.
struct Quaternion {
    double x = 0, y = 0, z = 0, w = 1;

    constexpr Quaternion() = default;
    constexpr Quaternion(double x_, double y_, double z_, double w_) : x(x_), y(y_), z(z_), w(w_) {}
    friend constexpr bool operator==(const Quaternion &, const Quaternion &) = default;

    // Turning by `angle` radians about `axis` (any length; a zero axis turns nothing).
    static Quaternion withAxisAngle(const Vector3 &axis, double angle);
    // Euler angles (pitch about x, yaw about y, roll about z, radians) applied roll first,
    // then yaw, then pitch: the rotation Rx·Ry·Rz.
    static Quaternion withEulerAngles(const Vector3 &angles);
    // The shortest turn that takes direction `from` onto direction `to`.
    static Quaternion turning(const Vector3 &from, const Vector3 &to);

    // This rotation after `b` (b applied first).
    Quaternion operator*(const Quaternion &b) const;
    // Unit length; a zero or non-finite quaternion becomes the identity.
    Quaternion normalized() const;
    Quaternion conjugated() const { return {-x, -y, -z, w}; }
    Vector3 rotate(const Vector3 &v) const;
    // The Euler angles withEulerAngles takes back to this rotation.
    Vector3 eulerAngles() const;
    // Along the shorter arc; t is not clamped.
    static Quaternion slerp(const Quaternion &a, const Quaternion &b, double t);
};
