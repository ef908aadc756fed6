/*
 * Limits each colour component to a range set by two colours, which row() turns into vectors for
 * the platform's clamp filter. If that filter gives nothing, the input is returned.
 */
#include "effects/colour/ColorClamp.h"

#include "platform/image/AffineTransform.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

#include <cmath>

ColorClamp::ColorClamp()
    : BuiltinWrapperFilter(QStringLiteral("ColorClamp"),
                           {colour("inputMinColor", "Minimum Component", 0, 0, 0), colour("inputMaxColor", "Maximum Component", 1, 1, 1)},
                           {"inputMaxColor", "inputMinColor"})
{
}

void ColorClamp::registerFilter()
{
    registerWrapper(QStringLiteral("ColorClamp"), QStringLiteral("Color Clamp"), [] { return std::make_unique<ColorClamp>(); });
}

Image ColorClamp::outputImage() const
{
    // The fourth component is 1 in both, so alpha is clamped to 1.
    const Image out = run(QStringLiteral("CIColorClamp"),
                          {{"inputMinComponents", row("inputMinColor", 1)}, {"inputMaxComponents", row("inputMaxColor", 1)}},
                          input());
    return out.isNull() ? input() : out;
}
