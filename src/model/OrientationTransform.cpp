/*
 * Matches the signs of the matrix against three turns and takes the translation from the natural
 * size, ignoring the stored one.
 */
#include "model/OrientationTransform.h"

AffineTransform orientationTransform(const AffineTransform &transform, const Size &naturalSize)
{
    if (transform.isIdentity())
        return AffineTransform::identity();
    // Drops scale: 0.5 and 2 both become 1.
    auto sign = [](double v) { return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0; };
    const AffineTransform t{sign(transform.a), sign(transform.b), sign(transform.c), sign(transform.d), 0, 0};
    const double w = naturalSize.width, h = naturalSize.height;
    if (t == AffineTransform{-1, 0, 0, -1, 0, 0})
        return {-1, 0, 0, -1, w, h};
    // At 1920 by 1080, x becomes 1080 - y, which stays within 0 to 1080.
    if (t == AffineTransform{0, 1, -1, 0, 0, 0})
        return {0, 1, -1, 0, h, 0};
    if (t == AffineTransform{0, -1, 1, 0, 0, 0})
        return {0, -1, 1, 0, 0, w};
    // The upright pattern, and every mirrored or sheared one.
    return AffineTransform::identity();
}
