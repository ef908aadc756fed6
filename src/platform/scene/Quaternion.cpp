/*
 * Makes, combines and interpolates rotations held as quaternions, and converts them to and from
 * Euler angles. Products apply the right-hand factor first, and withEulerAngles and eulerAngles
 * depend on sharing that order. Input without a usable direction or length yields a default
 * quaternion instead of a division by zero.
 */
#include "Quaternion.h"

#include <algorithm>
#include <cmath>
#include <numbers>

Quaternion Quaternion::withAxisAngle(const Vector3 &axis, double angle)
{
    const Vector3 a = axis.normalized();
    if (a == Vector3() || !std::isfinite(angle))
        return {};
    // A quaternion holds half the angle: a quarter turn about x has sine and cosine of 45°, giving
    // about (0.707, 0, 0, 0.707).
    const double s = std::sin(angle / 2);
    return {a.x * s, a.y * s, a.z * s, std::cos(angle / 2)};
}

Quaternion Quaternion::withEulerAngles(const Vector3 &angles)
{
    return withAxisAngle({1, 0, 0}, angles.x) * withAxisAngle({0, 1, 0}, angles.y) * withAxisAngle({0, 0, 1}, angles.z);
}

Quaternion Quaternion::turning(const Vector3 &from, const Vector3 &to)
{
    const Vector3 a = from.normalized(), b = to.normalized();
    if (a == Vector3() || b == Vector3())
        return {};
    const double c = a.dot(b);
    // Near opposite directions the cross product and 1 + c both vanish, leaving nothing to
    // normalize below. The helper axis is chosen not to lie close to `a`, so their cross product
    // keeps a usable length.
    if (c < -1 + 1e-12) {
        // Opposite: half a turn about any axis at right angles to both.
        const Vector3 side = std::fabs(a.x) < 0.9 ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
        return withAxisAngle(a.cross(side), std::numbers::pi);
    }
    const Vector3 axis = a.cross(b);
    // The cross product is as long as the sine of the full angle, and adding 1 to the cosine
    // halves that angle once normalized. From x to y this is (0, 0, 1, 1), which becomes a quarter
    // turn about z.
    return Quaternion(axis.x, axis.y, axis.z, 1 + c).normalized();
}

Quaternion Quaternion::operator*(const Quaternion &b) const
{
    return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y - x * b.z + y * b.w + z * b.x,
            w * b.z + x * b.y - y * b.x + z * b.w, w * b.w - x * b.x - y * b.y - z * b.z};
}

Quaternion Quaternion::normalized() const
{
    const double l = std::sqrt(x * x + y * y + z * z + w * w);
    // The negated test catches NaN as well as zero; the second catches a sum of squares that
    // overflowed.
    if (!(l > 0) || !std::isfinite(l))
        return {};
    return {x / l, y / l, z / l, w / l};
}

// Gives q · v · q⁻¹ with two cross products. It holds for a unit quaternion only, and the length
// is not corrected here.
Vector3 Quaternion::rotate(const Vector3 &v) const
{
    const Vector3 u(x, y, z);
    const Vector3 t = u.cross(v) * 2;
    return v + t * w + u.cross(t);
}

Vector3 Quaternion::eulerAngles() const
{
    // R = Rx(a)·Ry(b)·Rz(c): its third column's x is sin b, its first row and third column
    // give c and a.
    const Quaternion q = normalized();
    const double r02 = 2 * (q.x * q.z + q.w * q.y);
    // Rounding can push the sine slightly past ±1, where asin returns NaN.
    const double b = std::asin(std::clamp(r02, -1.0, 1.0));
    const double r12 = 2 * (q.y * q.z - q.w * q.x), r22 = 1 - 2 * (q.x * q.x + q.y * q.y);
    const double r01 = 2 * (q.x * q.y - q.w * q.z), r00 = 1 - 2 * (q.y * q.y + q.z * q.z);
    if (std::fabs(r02) < 1 - 1e-12)
        return {std::atan2(-r12, r22), b, std::atan2(-r01, r00)};
    // Gimbal lock: only a + c (or c − a) is known; put it all on the pitch.
    const double r10 = 2 * (q.x * q.y + q.w * q.z), r11 = 1 - 2 * (q.x * q.x + q.z * q.z);
    const double sum = std::atan2(r10, r11);
    // At +90° of yaw the angle found is a + c, at −90° it is c − a. With the roll set to zero the
    // pitch is therefore the angle itself or its negative.
    return {r02 > 0 ? sum : -sum, b, 0};
}

Quaternion Quaternion::slerp(const Quaternion &a, const Quaternion &b0, double t)
{
    Quaternion b = b0;
    double c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // A quaternion and its negative are the same rotation; flipping one when the dot product is
    // negative selects the shorter arc.
    if (c < 0)
        b = {-b.x, -b.y, -b.z, -b.w}, c = -c;
    double ka = 1 - t, kb = t;
    // For nearly equal rotations the sine approaches zero, so the plain linear weights stay in use
    // and the final normalizing restores unit length.
    if (c < 1 - 1e-9) {
        const double angle = std::acos(std::min(c, 1.0)), s = std::sin(angle);
        ka = std::sin((1 - t) * angle) / s;
        kb = std::sin(t * angle) / s;
    }
    return Quaternion(a.x * ka + b.x * kb, a.y * ka + b.y * kb, a.z * ka + b.z * kb, a.w * ka + b.w * kb).normalized();
}
