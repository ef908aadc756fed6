/*
 * Rectangle arithmetic on an origin and a size, done by way of the edges. The infinite rectangle
 * is handled before any arithmetic, so it comes through unchanged, and empty operands are settled
 * first where they matter.
 */
#include "Geometry.h"

#include <algorithm>
#include <cmath>

Rect Rect::intersected(const Rect &o) const
{
    if (isEmpty() || o.isEmpty())
        return {};
    // Intersecting with the infinite rectangle is an exact no-op.
    if (*this == infinite())
        return o;
    if (o == infinite())
        return *this;
    const double x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    const double x1 = std::min(maxX(), o.maxX()), y1 = std::min(maxY(), o.maxY());
    // Rectangles that only touch, such as 0 to 10 and 10 to 20, count as disjoint; the negated
    // tests also catch NaN edges.
    if (!(x1 > x0) || !(y1 > y0))
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::united(const Rect &o) const
{
    if (o.isEmpty())
        return *this;
    if (isEmpty())
        return o;
    if (*this == infinite() || o == infinite())
        return infinite();
    const double x0 = std::min(x, o.x), y0 = std::min(y, o.y);
    const double x1 = std::max(maxX(), o.maxX()), y1 = std::max(maxY(), o.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

bool Rect::containsRect(const Rect &r) const
{
    return r.x >= x && r.y >= y && r.maxX() <= maxX() && r.maxY() <= maxY();
}

Rect Rect::integral() const
{
    if (isEmpty())
        return {};
    if (isInfinite())
        return *this == infinite() ? *this : Rect(std::floor(x), std::floor(y), std::ceil(maxX()) - std::floor(x), std::ceil(maxY()) - std::floor(y));
    // Rounds outwards: x = 0.5 with width 2 spans 0.5 to 2.5 and becomes 0 to 3.
    const double x0 = std::floor(x), y0 = std::floor(y);
    return {x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0};
}

Rect Rect::insetBy(double dx, double dy) const
{
    if (*this == infinite())
        return *this;
    // Negative amounts grow the rectangle: dx = -2 turns 0 to 10 into -2 to 12.
    Rect r{x + dx, y + dy, width - 2 * dx, height - 2 * dy};
    if (r.isEmpty())
        return {};
    return r;
}

Rect Rect::offsetBy(double dx, double dy) const
{
    if (*this == infinite())
        return *this;
    return {x + dx, y + dy, width, height};
}
