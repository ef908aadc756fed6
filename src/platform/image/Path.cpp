/*
 * Builds an outline inside one QPainterPath, point by point or from whole shapes. Segment calls
 * map their points through the optional transform and go straight to the stored path, while
 * rectangles, ellipses and arcs are first built as a separate piece in their own coordinates, then
 * mapped and merged by append(). The stored path keeps the winding fill rule throughout; an
 * even-odd test works on a copy.
 */
#include "platform/image/Path.h"

#include <cmath>
#include <numbers>

namespace {
QPointF mapped(double x, double y, const QTransform *m)
{
    return m ? m->map(QPointF(x, y)) : QPointF(x, y);
}
} // namespace

Path::Path()
{
    path_.setFillRule(Qt::WindingFill);
}

// A lone moveTo already counts as content here, unlike in QPainterPath::isEmpty(), so a following
// lineTo draws from that point instead of replacing it.
bool Path::isEmpty() const { return path_.elementCount() == 0; }

QPointF Path::currentPoint() const { return path_.currentPosition(); }

// Control points count too, so the box can reach beyond the drawn curve.
QRectF Path::boundingBox() const { return path_.controlPointRect(); }

bool Path::containsPoint(const QPointF &point, bool evenOdd) const
{
    QPainterPath p = path_;
    p.setFillRule(evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    return p.contains(point);
}

void Path::moveTo(double x, double y, const QTransform *m) { path_.moveTo(mapped(x, y, m)); }

void Path::lineTo(double x, double y, const QTransform *m)
{
    if (isEmpty())
        path_.moveTo(mapped(x, y, m));
    else
        path_.lineTo(mapped(x, y, m));
}

void Path::quadCurveTo(double cx, double cy, double x, double y, const QTransform *m)
{
    // Without a current point the curve starts at its own first control point; QPainterPath would
    // otherwise start it at (0, 0).
    if (isEmpty())
        path_.moveTo(mapped(cx, cy, m));
    path_.quadTo(mapped(cx, cy, m), mapped(x, y, m));
}

void Path::curveTo(double c1x, double c1y, double c2x, double c2y, double x, double y,
                   const QTransform *m)
{
    if (isEmpty())
        path_.moveTo(mapped(c1x, c1y, m));
    path_.cubicTo(mapped(c1x, c1y, m), mapped(c2x, c2y, m), mapped(x, y, m));
}

void Path::closeSubpath() { path_.closeSubpath(); }

void Path::append(QPainterPath piece, const QTransform *m, bool connect)
{
    // The piece is mapped before it is joined, so a connecting line ends at its transformed start
    // and the points already stored stay as they are.
    if (m)
        piece = m->map(piece);
    if (connect && !isEmpty())
        path_.connectPath(piece);
    else
        path_.addPath(piece);
    path_.setFillRule(Qt::WindingFill);
}

void Path::addRect(const QRectF &rect, const QTransform *m)
{
    QPainterPath piece;
    piece.addRect(rect.normalized());
    append(piece, m, false);
}

void Path::addLines(const QList<QPointF> &points, const QTransform *m)
{
    if (points.isEmpty())
        return;
    moveTo(points.front().x(), points.front().y(), m);
    for (qsizetype i = 1; i < points.size(); ++i)
        lineTo(points[i].x(), points[i].y(), m);
}

void Path::addEllipseInRect(const QRectF &rect, const QTransform *m)
{
    QPainterPath piece;
    piece.addEllipse(rect.normalized());
    append(piece, m, false);
}

void Path::addRoundedRect(const QRectF &rect, double cornerWidth, double cornerHeight,
                          const QTransform *m)
{
    const QRectF r = rect.normalized();
    // std::clamp needs an upper bound of at least 0, which the normalized rectangle ensures. A
    // width of 10 with a cornerWidth of 8 gives rx = 5.
    const double rx = std::clamp(cornerWidth, 0.0, r.width() / 2);
    const double ry = std::clamp(cornerHeight, 0.0, r.height() / 2);
    QPainterPath piece;
    if (rx <= 0 || ry <= 0)
        piece.addRect(r);
    else
        piece.addRoundedRect(r, rx, ry, Qt::AbsoluteSize);
    append(piece, m, false);
}

void Path::addArc(double x, double y, double radius, double startAngle, double endAngle,
                  bool clockwise, const QTransform *m)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(radius) ||
        !std::isfinite(startAngle) || !std::isfinite(endAngle) || radius < 0)
        return;
    constexpr double twoPi = 2 * std::numbers::pi;
    // The sweep runs from start to end in the asked direction; a difference of a full turn
    // or more draws the whole circle.
    double delta = clockwise ? startAngle - endAngle : endAngle - startAngle;
    double sweep;
    if (delta >= twoPi)
        sweep = twoPi;
    else {
        // fmod keeps the sign of delta, so a negative remainder gets one turn added: clockwise
        // from 0 to π/2 has delta −π/2, which becomes 3π/2, the long way round.
        sweep = std::fmod(delta, twoPi);
        if (sweep < 0)
            sweep += twoPi;
    }
    if (clockwise)
        sweep = -sweep;
    // Qt measures its angles with y pointing down, so in our y-up space its angles run the
    // other way round: negate both start and sweep.
    const QRectF box(x - radius, y - radius, 2 * radius, 2 * radius);
    const double startDeg = -startAngle * 180 / std::numbers::pi;
    const double sweepDeg = -sweep * 180 / std::numbers::pi;
    QPainterPath piece;
    // Starts the piece on the arc itself; arcTo alone would first draw a line from (0, 0).
    piece.arcMoveTo(box, startDeg);
    piece.arcTo(box, startDeg, sweepDeg);
    append(piece, m, true);
}

void Path::addPath(const Path &other, const QTransform *m) { append(other.path_, m, false); }

Path Path::transformed(const QTransform &m) const
{
    Path p;
    p.path_ = m.map(path_);
    p.path_.setFillRule(Qt::WindingFill);
    return p;
}
