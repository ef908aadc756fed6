/*
 * Lays up to two bars of solid colour over the input image. outputImage() hands the input back at
 * once when both widths are 0; otherwise it asks verticalLine() and horizontalLine() for placed
 * bars and composites them. Both methods turn their inputs into pixels and leave the turning and
 * moving to hvline::bar(). A null bar means that its line is left out and the picture goes on as
 * it is.
 */
#include "effects/stylize/HVLineFilter.h"

#include <algorithm>
#include <numbers>

#include "effects/stylize/StylizeEffects.h"
#include "platform/image/AffineTransform.h"
#include "platform/image/Color.h"
#include "platform/image/FilterAttributes.h"

namespace hvline {
namespace {

using StylizeEffects::number;

FilterInput angle(const char *key, const char *display)
{
    return number(key, display, 0, 360, 0, 360, 0, kCIAttributeTypeAngle).identity(0.0);
}

// A bar of `colour` on `rect`, turned clockwise by `degrees` about `pivot` unless the angle
// is exactly 0, then moved by (dx, dy).
Image bar(const QVariant &colour, const Rect &rect, double degrees, Point pivot, double dx, double dy)
{
    // A value that cannot be read as a Color gives an opaque black bar.
    const Color c = colour.canConvert<Color>() ? colour.value<Color>() : Color(0, 0, 0, 1);
    AffineTransform placed = AffineTransform::identity();
    // The turn comes before the move, so the pivot is in the bar's own, not yet moved coordinates.
    // Both callers pass the bar's centre, which therefore stays put while the bar turns.
    if (degrees != 0) {
        placed = AffineTransform::makeTranslation(-pivot.x, -pivot.y)
                     .concatenating(AffineTransform::makeRotation(degrees * -std::numbers::pi / 180.0))
                     .concatenating(AffineTransform::makeTranslation(pivot.x, pivot.y));
    }
    placed = placed.concatenating(AffineTransform::makeTranslation(dx, dy));
    // The crop has to come before the transform: it cuts an upright rectangle, which then turns as
    // a whole.
    return Image::imageWithColor(c).imageByCroppingToRect(rect).imageByApplyingTransform(placed);
}

} // namespace
} // namespace hvline

HVLineFilter::HVLineFilter() : StylizeFilter(QStringLiteral("HVLineFilter"), QStringLiteral("Draw Lines"))
{
    using StylizeEffects::number;
    using StylizeEffects::opaqueColour;
    declareInputs({
        opaqueColour("inputHorizontalLineColor", "Horizontal Line Color", 0, 0, 0),
        hvline::angle("inputHorizontalLineAngle", "Horizontal Line Angle"),
        number("inputHorizontalLinePosition", "Horizontal Line Position", 0, 1, 0, 1, 0.5).identity(0.5),
        number("inputHorizontalLineWidth", "Horizontal Line Width", 0, 0.5, 0, 0.5, 0).identity(0.0),
        opaqueColour("inputVerticalLineColor", "Vertical Line Color", 0, 0, 0),
        hvline::angle("inputVerticalLineAngle", "Vertical Line Angle"),
        number("inputVerticalLinePosition", "Vertical Line Position", 0, 1, 0, 1, 0.5).identity(0.5),
        number("inputVerticalLineWidth", "Vertical Line Width", 0, 0.5, 0, 0.5, 0).identity(0.0),
    });
}

void HVLineFilter::registerFilter()
{
    StylizeEffects::registerClass(QStringLiteral("HVLineFilter"), QStringLiteral("Draw Lines"),
                                  [] { return std::make_unique<HVLineFilter>(); });
}

Image HVLineFilter::verticalLine(const Size &size) const
{
    const double w = size.width, h = size.height, M = std::max(w, h);
    const double v = numberForKey(QStringLiteral("inputVerticalLineWidth")) * M;
    // Written this way, the test turns away a NaN width along with zero and negative ones.
    if (!(v > 0))
        return {};
    const double a = numberForKey(QStringLiteral("inputVerticalLineAngle"));
    // In a 1920 × 1080 frame an angle of 0 gives a bar from y 0 to 1080. At other angles, 360
    // included, it is 3840 long and starts at −1380, so its middle stays at 540.
    const double length = a == 0 ? h : 2 * M;
    const double y0 = a == 0 ? 0 : -(length * 0.5 - h * 0.5);
    const double position = numberForKey(QStringLiteral("inputVerticalLinePosition"));
    // The shift brings the bar's centre line to position × w: in that frame, a width of 0.01 and a
    // position of 0.5 give a bar 19.2 wide, moved by 960 − 9.6 = 950.4.
    return hvline::bar(valueForKey(QStringLiteral("inputVerticalLineColor")), Rect(0, y0, v, length), a,
                       Point{v * 0.5, h * 0.5}, position * w - v * 0.5, 0);
}

Image HVLineFilter::horizontalLine(const Size &size) const
{
    const double w = size.width, h = size.height, M = std::max(w, h);
    const double t = numberForKey(QStringLiteral("inputHorizontalLineWidth")) * M;
    if (!(t > 0))
        return {};
    const double a = numberForKey(QStringLiteral("inputHorizontalLineAngle"));
    const double length = a == 0 ? w : 2 * M;
    const double x0 = a == 0 ? 0 : -(length * 0.5 - w * 0.5);
    const double position = numberForKey(QStringLiteral("inputHorizontalLinePosition"));
    // The same frame, width and position move this bar up by 540 − 9.6 = 530.4.
    return hvline::bar(valueForKey(QStringLiteral("inputHorizontalLineColor")), Rect(x0, 0, length, t), a,
                       Point{w * 0.5, t * 0.5}, 0, position * h - t * 0.5);
}

Image HVLineFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    if (numberForKey(QStringLiteral("inputHorizontalLineWidth")) == 0
        && numberForKey(QStringLiteral("inputVerticalLineWidth")) == 0)
        return input;
    if (input.isNull())
        return {};
    const Rect extent = input.extent();
    const Size size{extent.width, extent.height};
    Image result = input;
    if (const Image vertical = verticalLine(size); !vertical.isNull())
        result = vertical.imageByCompositingOverImage(result);
    if (const Image horizontal = horizontalLine(size); !horizontal.isNull())
        result = horizontal.imageByCompositingOverImage(result);
    return result;
}
