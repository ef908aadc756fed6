/*
 * Draws Core Image's depth of field around a line taken from the position pad and the rotation
 * input. Every render asks focusPoints for the line, which first moves the picture rectangle in
 * the placement and then reads it back, so the drawing size has to match the frame before
 * rendering. The sliders are then copied to a freshly made built-in.
 */
#include "effects/stylize/DepthOfFieldFilter.h"

#include <cmath>
#include <numbers>

#include "effects/stylize/StylizeEffects.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

DepthOfFieldFilter::DepthOfFieldFilter()
    : StylizeFilter(QStringLiteral("DepthOfFieldFilter"), QStringLiteral("Depth of Field"))
{
    using StylizeEffects::singleNumber;
    declareInputs({
        singleNumber("inputSaturation", "Saturation", 0, 10, 0, 10, 1.5).identity(1.5),
        singleNumber("inputUnsharpMaskRadius", "Unsharp Mask Radius", 0, 10, 0, 10, 2.5).identity(2.5),
        singleNumber("inputUnsharpMaskIntensity", "Unsharp Mask Intensity", 0, 10, 0, 10, 0.5).identity(0.5),
        singleNumber("inputFilterRadius", "Blur", 0, 30, 0, 30, 6).identity(6.0),
        singleNumber("inputRotation", "Rotation", 0, 360, 0, 360, 0, kCIAttributeTypeAngle).identity(0.0),
    });
}

void DepthOfFieldFilter::registerFilter()
{
    StylizeEffects::registerClass(QStringLiteral("DepthOfFieldFilter"), QStringLiteral("Depth of Field"),
                                  [] { return std::make_unique<DepthOfFieldFilter>(); });
}

AffineTransform DepthOfFieldFilter::affineTransformForRectSize(const Size &rectSize, const Size &backgroundSize) const
{
    return m_placement.placeRect(m_placement.padPoint(), rectSize, backgroundSize);
}

std::pair<Point, Point> DepthOfFieldFilter::focusPoints() const
{
    const Size size = m_placement.drawingSize();
    // Called for its side effect: it centres a frame-sized rectangle on the pad's point, and
    // imageRect below returns that rectangle. The returned translation is not needed.
    affineTransformForRectSize(size, size);
    // The minus sign makes larger values turn clockwise, and the added quarter turn makes 0 point
    // up. With the pad in the middle of 1920 × 1080 the first point is (960, 540); the second is
    // (960, 1620) at 0 degrees and (2880, 540) at 90.
    const double a = double(float(numberForKey(QStringLiteral("inputRotation")))) * -std::numbers::pi / 180.0
                     + std::numbers::pi / 2;
    const Rect r = m_placement.imageRect();
    const Point centre{r.x + r.width * 0.5, r.y + r.height * 0.5};
    return {centre, Point{r.x + 0.5 * r.width + std::cos(a) * r.width, r.y + 0.5 * r.height + std::sin(a) * r.height}};
}

Image DepthOfFieldFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    const std::unique_ptr<Filter> depth = Filter::filterWithName(QStringLiteral("CIDepthOfField"));
    if (!depth)
        return input;
    depth->setDefaults();
    const auto [p0, p1] = focusPoints();
    depth->setValue(kCIInputImageKey, QVariant::fromValue(input));
    for (const char *key : {"inputSaturation", "inputUnsharpMaskRadius", "inputUnsharpMaskIntensity"})
        depth->setValue(QLatin1String(key), valueForKey(QLatin1String(key)));
    depth->setValue(QStringLiteral("inputPoint0"), QVariant::fromValue(Vector{p0.x, p0.y}));
    depth->setValue(QStringLiteral("inputPoint1"), QVariant::fromValue(Vector{p1.x, p1.y}));
    // The look's blur key differs from the built-in's inputRadius, so it cannot go through the
    // loop above.
    depth->setValue(QStringLiteral("inputRadius"), valueForKey(QStringLiteral("inputFilterRadius")));
    const Image output = depth->outputImage();
    depth->setValue(kCIInputImageKey, QVariant());
    // Not cropped: the chain crops every effect's result to the frame.
    return output.isNull() && !input.isNull() ? input : output;
}

void DepthOfFieldFilter::copyFilterParameters()
{
    // An export changes both values, the rectangle as a side effect of each render, so both are
    // kept.
    m_parameters = Parameters{m_placement.imageRect(), m_placement.drawingSize()};
}

void DepthOfFieldFilter::restoreFilterParameters()
{
    if (!m_parameters)
        return;
    m_placement.setImageRect(m_parameters->imageRect);
    m_placement.setDrawingSize(m_parameters->drawingSize);
    m_parameters.reset();
}
