/*
 * Turns the frame's hue by an angle given in degrees, falling back to the input when the built-in
 * filter gives no image.
 */
#include "effects/colour/HueFilter.h"

#include "platform/image/AffineTransform.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

#include <cmath>

HueFilter::HueFilter()
    : BuiltinWrapperFilter(QStringLiteral("HueFilter"),
                           {number("inputHue", "Hue", 0, 360, 0, kCIAttributeTypeAngle)})
{
}

void HueFilter::registerFilter()
{
    registerWrapper(QStringLiteral("HueFilter"), QStringLiteral("Hue Adjust"), [] { return std::make_unique<HueFilter>(); });
}

Image HueFilter::outputImage() const
{
    // The radians are rounded to single precision first: 90 degrees goes in as about 1.5707964.
    const Image out = run(QStringLiteral("CIHueAdjust"), {{"inputAngle", double(float(value("inputHue") * M_PI / 180.0))}}, input());
    return out.isNull() ? input() : out;
}
