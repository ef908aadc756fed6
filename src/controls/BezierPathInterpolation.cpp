#include "controls/BezierPathInterpolation.h"

#include <cmath>

namespace {

// One cubic segment from p1 to p2 with p0 and p3 as its outer neighbours.
void appendSegment(QPainterPath &path, QPointF p0, QPointF p1, QPointF p2, QPointF p3, float alpha)
{
    const double d1 = BezierPathInterpolation::CGPointLength(p1.x() - p0.x(), p1.y() - p0.y());
    const double d2 = BezierPathInterpolation::CGPointLength(p2.x() - p1.x(), p2.y() - p1.y());
    const double d3 = BezierPathInterpolation::CGPointLength(p3.x() - p2.x(), p3.y() - p2.y());
    const double d1a = std::pow(d1, double(alpha));
    const double d2a = std::pow(d2, double(alpha));
    const double d3a = std::pow(d3, double(alpha));
    const double d1_2a = std::pow(d1, 2.0 * alpha);
    const double d2_2a = std::pow(d2, 2.0 * alpha);
    const double d3_2a = std::pow(d3, 2.0 * alpha);

    // A chord of (nearly) zero length would divide by zero and put NaN into the path: that
    // side then takes the uniform curve's control point (the one alpha 0 gives), which
    // needs no chord lengths.
    constexpr double shortestChord = 1e-6;
    QPointF control1 = p1 + (p2 - p0) / 6.0;
    const double m1 = 3.0 * d1a * (d1a + d2a);
    if (d1 >= shortestChord && m1 > 0.0 && std::isfinite(m1))
        control1 = (p2 * d1_2a - p0 * d2_2a + p1 * (2.0 * d1_2a + 3.0 * d1a * d2a + d2_2a)) / m1;
    QPointF control2 = p2 - (p3 - p1) / 6.0;
    const double m2 = 3.0 * d3a * (d3a + d2a);
    if (d3 >= shortestChord && m2 > 0.0 && std::isfinite(m2))
        control2 = (p1 * d3_2a - p3 * d2_2a + p2 * (2.0 * d3_2a + 3.0 * d3a * d2a + d2_2a)) / m2;
    path.cubicTo(control1, control2, p2);
}

} // namespace

std::optional<QPainterPath> BezierPathInterpolation::interpolateCGPointsWithCatmullRom(const QList<QPointF> &points,
                                                                                     bool closed, float alpha)
{
    const qsizetype n = points.size();
    if (n < 4)
        return std::nullopt;
    QPainterPath path;
    if (closed) {
        path.moveTo(points[0]);
        for (qsizetype i = 0; i < n; ++i)
            appendSegment(path, points[(i - 1 + n) % n], points[i], points[(i + 1) % n], points[(i + 2) % n], alpha);
        path.closeSubpath();
    } else {
        path.moveTo(points[1]);
        for (qsizetype i = 1; i + 2 < n; ++i)
            appendSegment(path, points[i - 1], points[i], points[i + 1], points[i + 2], alpha);
    }
    return path;
}

float BezierPathInterpolation::CGPointLength(double dx, double dy)
{
    const float fx = float(dx);
    const float fy = float(dy);
    return std::sqrt(fx * fx + fy * fy);
}
