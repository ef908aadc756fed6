/*
 * Builds, combines, inverts and applies 2D affine maps kept as six doubles. The translate, scale
 * and rotate methods make a small transform and hand it to concatenating(), so the order of
 * composition is decided in that one place.
 */
#include "AffineTransform.h"

#include <algorithm>
#include <cmath>

AffineTransform AffineTransform::makeRotation(double angle)
{
    // The cosine of a quarter turn comes out near 6e-17 rather than 0; snap() brings such values
    // to exactly 0, 1 or -1.
    const double c = std::cos(angle), s = std::sin(angle);
    // Quarter turns come out exact, so a 90° turn maps pixel grids onto pixel grids.
    auto snap = [](double v) { return std::abs(v) < 1e-15 ? 0.0 : (std::abs(std::abs(v) - 1) < 1e-15 ? std::copysign(1.0, v) : v); };
    return {snap(c), snap(s), snap(-s), snap(c), 0, 0};
}

AffineTransform AffineTransform::concatenating(const AffineTransform &t) const
{
    // Apply *this, then t.
    return {a * t.a + b * t.c,         a * t.b + b * t.d,
            c * t.a + d * t.c,         c * t.b + d * t.d,
            tx * t.a + ty * t.c + t.tx, tx * t.b + ty * t.d + t.ty};
}

AffineTransform AffineTransform::translatedBy(double dx, double dy) const
{
    // The new operation is the left operand: translating a doubling transform by (10, 0) moves
    // results by 20.
    return makeTranslation(dx, dy).concatenating(*this);
}

AffineTransform AffineTransform::scaledBy(double sx, double sy) const
{
    return makeScale(sx, sy).concatenating(*this);
}

AffineTransform AffineTransform::rotatedBy(double angle) const
{
    return makeRotation(angle).concatenating(*this);
}

bool AffineTransform::isInvertible() const
{
    const double det = a * d - b * c;
    return std::isfinite(det) && det != 0 && std::isfinite(tx) && std::isfinite(ty);
}

AffineTransform AffineTransform::inverted() const
{
    if (!isInvertible())
        return *this;
    const double det = a * d - b * c;
    const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
    // The old offset goes through the inverted linear part and is negated: scale 2 with tx 6 gives
    // ia 0.5 and tx -3.
    return {ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

bool AffineTransform::isIntegerTranslation() const
{
    // NaN fails the floor comparison, and infinity fails the bound.
    return a == 1 && b == 0 && c == 0 && d == 1 && tx == std::floor(tx) && ty == std::floor(ty)
           && std::abs(tx) < 1e9 && std::abs(ty) < 1e9;
}

Rect AffineTransform::apply(const Rect &r) const
{
    if (r.isEmpty())
        return {};
    if (r.isInfinite())
        return Rect::infinite();
    // Under rotation or shear any corner can be the extreme one, so all four are mapped.
    const Point p[4] = {apply(Point{r.minX(), r.minY()}), apply(Point{r.maxX(), r.minY()}),
                        apply(Point{r.minX(), r.maxY()}), apply(Point{r.maxX(), r.maxY()})};
    double x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Point &q : p) {
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}
