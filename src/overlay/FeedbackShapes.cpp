/*
 * Builds closed outlines as painter paths around a centre point, with no state kept between calls;
 * clipShape() draws its outline upright first and turns it afterwards.
 */
#include "overlay/FeedbackShapes.h"

#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace FeedbackShapes {

QPainterPath circle(const QPointF &c, double diameter)
{
    QPainterPath path;
    path.addEllipse(c, diameter / 2, diameter / 2);
    return path;
}

QPainterPath box(const QPointF &c, double w, double h)
{
    QPainterPath path;
    path.addRect(QRectF(c.x() - w / 2, c.y() - h / 2, w, h));
    return path;
}

QPainterPath clipShape(int index, const QPointF &c, double w, double h, double angleDegrees)
{
    const QRectF r(c.x() - w / 2, c.y() - h / 2, w, h);
    const double side = std::min(w, h);
    QPainterPath path;
    switch (index) {
    case 1:
        path.addRect(r);
        break;
    case 2:
        path.addRoundedRect(r, w / 10, h / 10);
        break;
    case 3:
        // A circle looks the same however it is turned.
        return circle(c, side);
    case 4:
        path.addEllipse(QRectF(c.x() - w / 2, c.y() - side / 2, w, side));
        break;
    case 5:
        // With y up, top() is the smaller y and so the lower edge on screen; the apex at top() + h
        // is uppermost.
        path.moveTo(r.left(), r.top());
        path.lineTo(r.left() + w / 2, r.top() + h);
        path.lineTo(r.left() + w, r.top());
        path.closeSubpath();
        break;
    default:
        return {};
    }
    // A positive angle turns clockwise on screen: with y up, that is a rotation by −angle.
    const double radians = -angleDegrees * std::numbers::pi / 180;
    const double cs = std::cos(radians), sn = std::sin(radians);
    // Qt applies the left factor first: centre to the origin, turn, centre back. At 90 degrees cs
    // is 0 and sn is −1, so the offset (1, 0) becomes (0, −1), clockwise.
    const QTransform about = QTransform::fromTranslate(-c.x(), -c.y()) * QTransform(cs, sn, -sn, cs, 0, 0)
                             * QTransform::fromTranslate(c.x(), c.y());
    return about.map(path);
}

} // namespace FeedbackShapes
