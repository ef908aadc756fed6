/*
 * Computes polygon corners with plain trigonometry and joins two such rings, an outer and a turned
 * inner one, into a closed star path.
 */
#include "render/StarOutlines.h"

#include <cmath>
#include <numbers>

double StarOutlines::degree2radians(double degrees) { return degrees * std::numbers::pi / 180; }

QList<QPointF> StarOutlines::polygonPointArray(long n, double cx, double cy, double r, double adjustment)
{
    QList<QPointF> points;
    if (n < 1)
        return points; // no polygon has fewer corners, and 360 / 0 has no meaning
    const double step = degree2radians(360.0 / double(n));
    const double base = degree2radians(0);
    // Counting down gives the clockwise order: for n = 4 the angles 360°, 270°, 180° yield the
    // left, top and right corners.
    for (long i = n; points.size() <= n; --i) {
        const double theta = degree2radians(adjustment) + double(i) * step - base;
        points.append(QPointF(cx - r * std::cos(theta), cy - r * std::sin(theta)));
    }
    return points;
}

Path StarOutlines::starPathWithCenterX(double cx, double cy, double R, long n, double p, const AffineTransform &transform)
{
    Path path;
    if (n < 1)
        return path;
    // Half a point's angle in single precision, as the inner corners have always been placed.
    const double half = double((360.0f / float(n)) * 0.5f);
    const QList<QPointF> outer = polygonPointArray(n, cx, cy, R, 0);
    const QList<QPointF> inner = polygonPointArray(n, cx, cy, R * p, half);
    const auto mapped = [&transform](const QPointF &q) { return transform.apply(Point{q.x(), q.y()}); };
    const Point start = mapped(outer.first());
    path.moveTo(start.x, start.y);
    // Both rings hold n + 1 points, so inner[k] exists for each k. At k = 0 the line runs to
    // inner[0] and back, a spur without area.
    for (qsizetype k = 0; k < outer.size(); ++k) {
        const Point a = mapped(inner[k]), b = mapped(outer[k]);
        path.lineTo(a.x, a.y);
        path.lineTo(b.x, b.y);
    }
    path.closeSubpath();
    return path;
}
