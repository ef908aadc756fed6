/*
 * Applies CIZoomBlur around the centre of the rectangle that the placement holds. Each render
 * first places that rectangle at the pad's point for the current drawing size, then reads it back.
 */
#include "effects/geometry/ZoomBlurFilter.h"

#include <algorithm>

#include "effects/geometry/GeometryEffects.h"
#include "platform/image/Vector.h"

ZoomBlurFilter::ZoomBlurFilter()
    : PadPlacedFilter(QStringLiteral("ZoomBlurFilter"), QStringLiteral("Zoom Blur"), {QStringLiteral("inputAmount")},
                      {GeometryEffects::number("inputAmount", "Amount", 2.0, 30.0, 4.0, kCIAttributeTypeScalar, true)})
{
}

AffineTransform ZoomBlurFilter::affineTransformForRectSize(const Size &rectSize, const Size &backgroundSize) const
{
    return placement().placeRect(placement().padPoint(), rectSize, backgroundSize);
}

Image ZoomBlurFilter::outputImage() const
{
    const Image frame = input();
    if (frame.isNull())
        return {};
    const Size size = drawingSize();
    // The rectangle is a square of the shorter side: 720 × 720 for a 1280 × 720 drawing size.
    const double side = std::min(size.width, size.height);
    // Called for its effect on the placement, not its result: it must run before imageRect() is
    // read, or the blur would use the previous rectangle.
    affineTransformForRectSize(Size{side, side}, size);
    const Rect r = imageRect();
    const Image blurred = GeometryEffects::run(
        QStringLiteral("CIZoomBlur"),
        {{QStringLiteral("inputAmount"), numberOrDefault(QStringLiteral("inputAmount"))},
         {QStringLiteral("inputCenter"), QVariant::fromValue(Vector{r.midX(), r.midY()})}},
        frame);
    return blurred.isNull() ? frame : blurred.imageByCroppingToRect(frame.extent());
}
