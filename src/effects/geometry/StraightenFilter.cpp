#include "effects/geometry/StraightenFilter.h"

#include <numbers>

#include "effects/geometry/GeometryEffects.h"

StraightenFilter::StraightenFilter()
    : GeometryFilter(QStringLiteral("StraightenFilter"), QStringLiteral("Straighten"),
                     {QStringLiteral("inputImage"), QStringLiteral("inputAngle")},
                     {GeometryEffects::number("inputAngle", "Angle", 0, 360, 0, kCIAttributeTypeAngle, true)})
{
}

Image StraightenFilter::outputImage() const
{
    const Image frame = input();
    if (frame.isNull())
        return {};
    // The built-in turns counter-clockwise: 2π less the angle turns clockwise, and 0° is
    // a whole turn, which shows as none. Handed over in single precision.
    const float radians = float(2 * std::numbers::pi - numberOrDefault(QStringLiteral("inputAngle")) * std::numbers::pi / 180);
    return GeometryEffects::run(QStringLiteral("CIStraightenFilter"), {{QStringLiteral("inputAngle"), double(radians)}},
                                frame);
}
