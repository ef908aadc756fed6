/*
 * Shifts white balance by giving CITemperatureAndTint two white points, each a vector of colour
 * temperature and tint.
 */
#include "effects/colour/TemperatureAndTintFilter.h"

#include "platform/image/AffineTransform.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

#include <cmath>

TemperatureAndTintFilter::TemperatureAndTintFilter()
    : BuiltinWrapperFilter(QStringLiteral("TemperatureAndTintFilter"),
                           {number("inputTemperatureLevel", "Temperature", 2500, 11000, 6500), number("inputLevel", "Level", 2500, 11000, 6500),
                            number("inputTintLevel", "Tint", -100, 100, 0)},
                           {"inputTintLevel", "inputLevel", "inputTemperatureLevel"})
{
}

void TemperatureAndTintFilter::registerFilter()
{
    registerWrapper(QStringLiteral("TemperatureAndTintFilter"), QStringLiteral("Temperature & Tint"), [] { return std::make_unique<TemperatureAndTintFilter>(); });
}

Image TemperatureAndTintFilter::outputImage() const
{
    // The source neutral takes its tint from the slider, while the target's tint is fixed at 0. At
    // the defaults both are (6500, 0), so the two points coincide and the colours stay as they
    // are.
    const Image out = run(QStringLiteral("CITemperatureAndTint"),
                          {{"inputNeutral", QVariant::fromValue(Vector{value("inputTemperatureLevel"), value("inputTintLevel")})},
                           {"inputTargetNeutral", QVariant::fromValue(Vector{value("inputLevel"), 0})}},
                          input());
    // A null result gives way to the input, so the frame is not lost.
    return out.isNull() ? input() : out;
}
