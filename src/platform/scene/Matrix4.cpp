/*
 * Builds, multiplies, inverts and splits transforms that act on column vectors. The builders start
 * from the identity and overwrite just the entries they need, so a product such as a · b applies b
 * first. withTRS and decompose are counterparts: the first folds translation, rotation and scale
 * into one matrix, the second recovers them through column lengths and the sign of determinant3.
 * Points go through transform, which yields the homogeneous result that transformPoint then
 * divides by w.
 */
#include "Matrix4.h"

#include <cmath>

Matrix4 Matrix4::translation(const Vector3 &t)
{
    Matrix4 r;
    r.at(0, 3) = t.x, r.at(1, 3) = t.y, r.at(2, 3) = t.z;
    return r;
}

Matrix4 Matrix4::scaling(const Vector3 &s)
{
    Matrix4 r;
    r.at(0, 0) = s.x, r.at(1, 1) = s.y, r.at(2, 2) = s.z;
    return r;
}

Matrix4 Matrix4::rotation(const Quaternion &q0)
{
    // The entries below form a pure rotation only for a unit quaternion; another length would mix
    // a scale into the matrix.
    const Quaternion q = q0.normalized();
    Matrix4 r;
    r.at(0, 0) = 1 - 2 * (q.y * q.y + q.z * q.z);
    r.at(0, 1) = 2 * (q.x * q.y - q.w * q.z);
    r.at(0, 2) = 2 * (q.x * q.z + q.w * q.y);
    r.at(1, 0) = 2 * (q.x * q.y + q.w * q.z);
    r.at(1, 1) = 1 - 2 * (q.x * q.x + q.z * q.z);
    r.at(1, 2) = 2 * (q.y * q.z - q.w * q.x);
    r.at(2, 0) = 2 * (q.x * q.z - q.w * q.y);
    r.at(2, 1) = 2 * (q.y * q.z + q.w * q.x);
    r.at(2, 2) = 1 - 2 * (q.x * q.x + q.y * q.y);
    return r;
}

Matrix4 Matrix4::withTRS(const Vector3 &t, const Quaternion &q, const Vector3 &s)
{
    Matrix4 r = rotation(q);
    // Scaling the columns equals multiplying by a scale matrix on the right, so the scale acts
    // along the object's own axes before the turn. The translation goes into the last column
    // afterwards and stays unscaled.
    for (int row = 0; row < 3; ++row) {
        r.at(row, 0) *= s.x, r.at(row, 1) *= s.y, r.at(row, 2) *= s.z;
    }
    r.at(0, 3) = t.x, r.at(1, 3) = t.y, r.at(2, 3) = t.z;
    return r;
}

Matrix4 Matrix4::fromRowVectorRows(const double *v)
{
    // Row i of the row-vector form is column i here.
    Matrix4 r;
    // The two layouts cancel out, so a straight copy is enough: values[12], the first number of
    // the last row, lands in m[12], which is at(0, 3), the x translation.
    for (int i = 0; i < 16; ++i)
        r.m[size_t(i)] = v[i];
    return r;
}

// The third row maps z = −zNear to 0 and z = −zFar to 1 once divided by w. With zNear 1 and zFar
// 101 both of its terms are −1.01: z = −1 gives 0, and z = −101 gives 101, which over a w of 101
// is 1. The aspect must not be zero, nor the two depths equal, as both lead to a division by zero.
Matrix4 Matrix4::perspective(double fovY, double aspect, double zNear, double zFar)
{
    const double f = 1 / std::tan(fovY / 2);
    Matrix4 r;
    r.at(0, 0) = f / aspect;
    r.at(1, 1) = f;
    r.at(2, 2) = zFar / (zNear - zFar);
    r.at(2, 3) = zNear * zFar / (zNear - zFar);
    // These two entries make w equal to −z, the distance in front of the viewer, so the later
    // division shrinks what is far away. The identity's 1 in the corner has to go, or it would add
    // to that distance.
    r.at(3, 2) = -1;
    r.at(3, 3) = 0;
    return r;
}

// The bottom row stays that of the identity, so w remains 1 and depth runs linearly: z = −zNear
// gives 0 and z = −zFar gives 1.
Matrix4 Matrix4::orthographic(double halfHeight, double aspect, double zNear, double zFar)
{
    Matrix4 r;
    r.at(0, 0) = 1 / (halfHeight * aspect);
    r.at(1, 1) = 1 / halfHeight;
    r.at(2, 2) = 1 / (zNear - zFar);
    r.at(2, 3) = zNear / (zNear - zFar);
    return r;
}

Matrix4 Matrix4::operator*(const Matrix4 &b) const
{
    Matrix4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += at(row, k) * b.at(k, c);
            r.at(row, c) = s;
        }
    return r;
}

bool Matrix4::inverted(Matrix4 *out) const
{
    // Cofactors of the 4×4 (column-major, as the classic expansion writes it).
    const auto &a = m;
    // Filled with the transposed cofactors, which become the inverse once divided by the
    // determinant. Results go to a local array because `out` may point at this very matrix, whose
    // entries are still being read.
    std::array<double, 16> inv;
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along the first row, reusing the cofactors already computed.
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Written as a negated comparison so that a NaN determinant fails too. The bound is absolute:
    // a uniform scale of 0.001 has determinant 1e-9 and passes, while one of 1e-101 counts as
    // singular.
    if (!(std::fabs(det) > 1e-300) || !std::isfinite(det)) {
        if (out)
            *out = Matrix4();
        return false;
    }
    // A null `out` turns the call into a mere test of whether an inverse exists.
    if (out) {
        for (size_t i = 0; i < 16; ++i)
            out->m[i] = inv[i] / det;
    }
    return true;
}

Vector3 Matrix4::transformPoint(const Vector3 &p) const
{
    double h[4];
    transform(p, h);
    // With w = 1 the division changes nothing, and with w = 0 (a point at infinity) it is
    // impossible, so both return the undivided coordinates.
    if (h[3] != 1 && h[3] != 0)
        return {h[0] / h[3], h[1] / h[3], h[2] / h[3]};
    return {h[0], h[1], h[2]};
}

// Lengths are not kept under a scale, and a surface normal would need the inverse transpose
// instead when the scale is uneven.
Vector3 Matrix4::transformDirection(const Vector3 &v) const
{
    return {at(0, 0) * v.x + at(0, 1) * v.y + at(0, 2) * v.z, at(1, 0) * v.x + at(1, 1) * v.y + at(1, 2) * v.z,
            at(2, 0) * v.x + at(2, 1) * v.y + at(2, 2) * v.z};
}

void Matrix4::transform(const Vector3 &p, double out[4]) const
{
    for (int r = 0; r < 4; ++r)
        out[r] = at(r, 0) * p.x + at(r, 1) * p.y + at(r, 2) * p.z + at(r, 3);
}

double Matrix4::determinant3() const
{
    return at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) - at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0))
        + at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
}

// The outputs are written only after every check has passed, so a failed call leaves them
// untouched; any of them may be null. The bottom row is not examined beyond being finite, so a
// perspective part is dropped.
bool Matrix4::decompose(Vector3 *translation, Quaternion *rotation, Vector3 *scale) const
{
    for (double v : m)
        if (!std::isfinite(v))
            return false;
    Vector3 columns[3];
    for (int c = 0; c < 3; ++c)
        columns[c] = {at(0, c), at(1, c), at(2, c)};
    // Each column is the image of one axis, and a rotation keeps lengths, so the column lengths
    // are the scale factors. A zero length is refused because the columns are divided by them
    // below.
    Vector3 s(columns[0].length(), columns[1].length(), columns[2].length());
    if (!(s.x > 0 && s.y > 0 && s.z > 0))
        return false;
    // Lengths lose the sign, and a rotation cannot mirror, so a negative determinant is charged to
    // x whichever axis was flipped. A scale of (2, −3, 4) comes back as (−2, 3, 4) with half a
    // turn about z, which gives the same matrix.
    if (determinant3() < 0)
        s.x = -s.x;
    const double r[3][3] = {{columns[0].x / s.x, columns[1].x / s.y, columns[2].x / s.z},
                            {columns[0].y / s.x, columns[1].y / s.y, columns[2].y / s.z},
                            {columns[0].z / s.x, columns[1].z / s.y, columns[2].z / s.z}};
    // The rotation matrix to a quaternion, by its largest diagonal term for accuracy.
    Quaternion q;
    const double trace = r[0][0] + r[1][1] + r[2][2];
    // Here trace + 1 is 4w², so k is 1 / (4w). In the other branches k is four times the largest
    // of x, y and z; choosing that one keeps the divisor away from zero.
    if (trace > 0) {
        const double k = 0.5 / std::sqrt(trace + 1);
        q = {(r[2][1] - r[1][2]) * k, (r[0][2] - r[2][0]) * k, (r[1][0] - r[0][1]) * k, 0.25 / k};
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const double k = 2 * std::sqrt(1 + r[0][0] - r[1][1] - r[2][2]);
        q = {0.25 * k, (r[0][1] + r[1][0]) / k, (r[0][2] + r[2][0]) / k, (r[2][1] - r[1][2]) / k};
    } else if (r[1][1] > r[2][2]) {
        const double k = 2 * std::sqrt(1 + r[1][1] - r[0][0] - r[2][2]);
        q = {(r[0][1] + r[1][0]) / k, 0.25 * k, (r[1][2] + r[2][1]) / k, (r[0][2] - r[2][0]) / k};
    } else {
        const double k = 2 * std::sqrt(1 + r[2][2] - r[0][0] - r[1][1]);
        q = {(r[0][2] + r[2][0]) / k, (r[1][2] + r[2][1]) / k, 0.25 * k, (r[1][0] - r[0][1]) / k};
    }
    if (translation)
        *translation = {at(0, 3), at(1, 3), at(2, 3)};
    if (rotation)
        *rotation = q.normalized();
    if (scale)
        *scale = s;
    return true;
}
