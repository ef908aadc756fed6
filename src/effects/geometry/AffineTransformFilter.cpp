/*
 * Places the frame with a single matrix, reports the resulting rectangle to the placement, and
 * composites the moved frame over a colour, cut to the original extent.
 */
#include "effects/geometry/AffineTransformFilter.h"

#include <numbers>

#include "effects/geometry/GeometryEffects.h"

AffineTransformFilter::AffineTransformFilter()
    : PadPlacedFilter(QStringLiteral("AffineTransformFilter"), QStringLiteral("Transform"),
                      {QStringLiteral("inputBackgroundColor"), QStringLiteral("inputScale"), QStringLiteral("inputAngle")},
                      {GeometryEffects::opaqueBlack("inputBackgroundColor", "Background Color"),
                       GeometryEffects::number("inputScale", "Scale", 0.1, 4.0, 1.0),
                       GeometryEffects::number("inputAngle", "Angle", 0.0, 360.0, 0.0, kCIAttributeTypeAngle)})
{
}

Image AffineTransformFilter::outputImage() const
{
    const Image frame = input();
    if (frame.isNull())
        return {};
    const Rect e = frame.extent();
    const QPointF p = placement().padPoint();
    const double scale = numberOrDefault(QStringLiteral("inputScale"));
    // Degrees become radians, and the sign flips because a positive rotation is counterclockwise
    // with y pointing up: 90 becomes -π/2.
    const double turn = -numberOrDefault(QStringLiteral("inputAngle")) * std::numbers::pi / 180;
    // Scale and rotation act about the origin, so the centre is moved there first. Pad point 0.5
    // returns it to its old place; with a width of 400, 0.75 lands it 100 to the right.
    const AffineTransform m = AffineTransform::makeTranslation(-e.midX(), -e.midY())
                                  .concatenating(AffineTransform::makeScale(scale, scale))
                                  .concatenating(AffineTransform::makeRotation(turn))
                                  .concatenating(AffineTransform::makeTranslation(
                                      e.midX() + (p.x() - 0.5) * e.width, e.midY() + (p.y() - 0.5) * e.height));
    placement().setImageRect(m.apply(e));
    const QVariant colour = valueForKey(QStringLiteral("inputBackgroundColor"));
    // An unset value or one of another type falls back to opaque black.
    const Color background = colour.userType() == qMetaTypeId<Color>() ? colour.value<Color>() : Color(0, 0, 0, 1);
    return GeometryEffects::over(frame.imageByApplyingTransform(m), background, e);
}
