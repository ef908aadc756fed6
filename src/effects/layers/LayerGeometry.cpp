/*
 * Builds paths from plain numbers and keeps no state between calls. clipOutline picks the clip
 * shape and places it with clipSize and clipTransform; its star comes from starPathWithCenterX,
 * which pairs two runs of polygonPointArray. revealRegion stands apart and gives the part of the
 * picture an animation shows. A side count of 0 or less, or an item without a region, gives an
 * empty path, whereas an unknown clip gives the full rectangle.
 */
#include "effects/layers/LayerGeometry.h"

#include <cmath>

namespace LayerGeometry {

double degree2radians(double degrees)
{
    return degrees * pi / 180;
}

QList<QPointF> polygonPointArray(int sides, double cx, double cy, double radius, double adjustment,
                                 double starRotationDegrees)
{
    QList<QPointF> points;
    if (sides <= 0)
        return points;
    const double step = degree2radians(360.0 / sides);
    const double rho = degree2radians(starRotationDegrees);
    const double offset = adjustment * pi / 180 - rho;
    points.reserve(sides + 1);
    // With five sides, radius 1, centre (0, 0) and no offset, the walk starts at (-1, 0) for 360°,
    // goes on to about (-0.31, 0.95) for 288° and ends at (-1, 0) again for 0°.
    for (int k = sides; k >= 0; --k) {
        const double angle = k * step + offset;
        points.append(QPointF(cx - radius * std::cos(angle), cy - radius * std::sin(angle)));
    }
    return points;
}

Path starPathWithCenterX(double cx, double cy, double radius, int sides, double pointyness,
                         const QTransform &transform, double starRotationDegrees)
{
    Path path;
    if (sides <= 0)
        return path;
    // Half the angle between two points, taken in single precision.
    const double half = double(360.0f / float(sides) * 0.5f);
    const QList<QPointF> outer = polygonPointArray(sides, cx, cy, radius, 0, starRotationDegrees);
    const QList<QPointF> inner = polygonPointArray(sides, cx, cy, radius * pointyness, half, starRotationDegrees);
    path.moveTo(outer.first().x(), outer.first().y(), &transform);
    // Both lists hold sides + 1 points, so one index serves both. With five sides the first line
    // runs from the outer corner at 360° to the inner one at 396° and back, enclosing nothing,
    // then on to 324° and 288°.
    for (qsizetype i = 0; i < outer.size(); ++i) {
        path.lineTo(inner.at(i).x(), inner.at(i).y(), &transform);
        path.lineTo(outer.at(i).x(), outer.at(i).y(), &transform);
    }
    path.closeSubpath();
    return path;
}

QSizeF clipSize(double W, double H, double c)
{
    // Each side in single precision, rounded half away from zero.
    return QSizeF(std::round(float(2 * W * c)), std::round(float(2 * H * c)));
}

QTransform clipTransform(double W, double H, double c)
{
    const QSizeF size = clipSize(W, H, c);
    const double w = size.width(), h = size.height();
    // A picture 200 wide at c = 0.25 gets scale 0.5 and move 50, so 0 to 200 lands on 50 to 150. A
    // side of 0 gets scale 0 instead of a division by 0.
    return QTransform(W > 0 ? w / W : 0, 0, 0, H > 0 ? h / H : 0, (W - w) / 2, (H - h) / 2);
}

Path clipOutline(double W, double H, const ClipInputs &in)
{
    Path path;
    const QSizeF size = clipSize(W, H, in.radius);
    const double w = size.width(), h = size.height();
    const QRectF centred((W - w) / 2, (H - h) / 2, w, h);
    const QTransform t = clipTransform(W, H, in.radius);
    switch (in.clip) {
    case 1:
        path.addRoundedRect(centred, w * in.borderRadius, h * in.borderRadius);
        break;
    case 2: {
        // Four quarter arcs counterclockwise from the rightmost point, then the clip's move:
        // the circle is made for the whole picture and shrinks with it.
        const double r = std::min(W, H) * in.radius;
        // c counts twice here: for a 100 × 100 picture at 0.25, r is 25 and t halves it to 12.5;
        // at 0.5, r is 50 and t changes nothing.
        for (int quarter = 0; quarter < 4; ++quarter)
            path.addArc(W / 2, H / 2, r, quarter * pi / 2, (quarter + 1) * pi / 2, false, &t);
        path.closeSubpath();
        break;
    }
    case 3:
        path.addEllipseInRect(centred);
        break;
    case 4:
        path.moveTo(0, 0, &t);
        path.lineTo(W / 2, H, &t);
        path.lineTo(W, 0, &t);
        path.closeSubpath();
        break;
    case 5:
        path = starPathWithCenterX(W / 2, H / 2, std::min(W, H) * in.radius, int(std::ceil(in.starSides)),
                                   in.starLength, t, in.starRotation);
        break;
    default:
        path.addRect(QRectF(0, 0, W, H));
        break;
    }
    return path;
}

Path revealRegion(bool start, quint64 item, double p, double W, double H)
{
    Path path;
    const double L = W + H;
    const double q = 1 - p;
    auto polygon = [&path](std::initializer_list<QPointF> points) { path.addLines(QList<QPointF>(points)); path.closeSubpath(); };
    // The start's items grow a region that the end's items of the mirrored direction shrink.
    const quint64 shape = start ? item : (item == 5 ? 6 : item == 6 ? 5 : item == 7 ? 8 : item == 8 ? 7 : item);
    switch (shape) {
    case 3:
        path.addRect(start ? QRectF(0, H - p * H, W, p * H) : QRectF(0, 0, W, p * H));
        break;
    case 4:
        path.addRect(start ? QRectF(0, 0, W, p * H) : QRectF(0, H - p * H, W, p * H));
        break;
    case 5:
        // Covers x + y ≤ L·p; as L is W + H, the diagonal reaches the far corner (W, H) exactly at
        // p = 1.
        polygon({{0, 0}, {L * p, 0}, {0, L * p}});
        break;
    case 6:
        polygon({{L, 0}, {L * q, 0}, {0, L * q}, {0, L}});
        break;
    case 7:
        // Covers x − y ≥ L·q − H: the edge meets (W, 0) at p = 0 and passes through (0, H) at p =
        // 1.
        polygon({{W, 0}, {L * q - H, 0}, {W, L * (1 - q)}});
        break;
    case 8:
        polygon({{-H, 0}, {L * p - H, 0}, {W, L * (1 - p)}, {W, L}});
        break;
    default:
        break;
    }
    return path;
}

} // namespace LayerGeometry
