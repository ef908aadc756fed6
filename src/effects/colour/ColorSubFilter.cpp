/*
 * Replaces the pixels picked by a colour range with one flat colour. outputImage() gets a mask
 * from the base class, builds a flat image over the input's area and blends the two through the
 * smoothed mask. Without a mask the input is returned.
 */
#include "effects/colour/ColorSubFilter.h"

#include "platform/image/FilterAttributes.h"

ColorSubFilter::ColorSubFilter()
    : ColourRangeFilter(QStringLiteral("ColorSubFilter"),
                        {FilterInput::color(QStringLiteral("inputTargetColor"), QVariant::fromValue(Color(0, 0, 0, 1)),
                                            kCIAttributeTypeOpaqueColor)
                             .display(QStringLiteral("Target Color"))},
                        {"inputBlur", "inputOpacity", "inputTolerance", "inputTargetColor", "inputSourceColor"})
{
}

void ColorSubFilter::registerFilter()
{
    registerRange(QStringLiteral("ColorSubFilter"), QStringLiteral("Color Swap"),
                  [] { return std::make_unique<ColorSubFilter>(); });
}

Image ColorSubFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    if (input.isNull())
        return input;
    const Image mask = selectionMask(input);
    if (mask.isNull())
        return input;
    const Color target = colour("inputTargetColor");
    // The target's own alpha is replaced by 1. An image made from a colour has no bounds, so the
    // crop gives it the input's extent.
    const Image flat = Image::imageWithColor(Color(target.r, target.g, target.b, 1)).imageByCroppingToRect(input.extent());
    return blend(input, flat, smoothed(mask, input));
}
