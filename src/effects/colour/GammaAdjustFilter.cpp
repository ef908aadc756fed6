/*
 * Runs the platform's gamma filter with a reversed slider, so that a higher setting brightens.
 */
#include "effects/colour/GammaAdjustFilter.h"

#include "platform/image/AffineTransform.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

#include <cmath>

GammaAdjustFilter::GammaAdjustFilter()
    : BuiltinWrapperFilter(QStringLiteral("GammaAdjustFilter"),
                           {number("inputPower", "Power", 0, 1.9, 1.25)}, {"inputPower"})
{
}

void GammaAdjustFilter::registerFilter()
{
    registerWrapper(QStringLiteral("GammaAdjustFilter"), QStringLiteral("Gamma Adjust"), [] { return std::make_unique<GammaAdjustFilter>(); });
}

Image GammaAdjustFilter::outputImage() const
{
    // The default 1.25 gives power 0.75, 1 gives 1 and changes nothing, and 0 gives 2, which
    // darkens. The slider's limit of 1.9 keeps the power near 0.1, above zero.
    const Image out = run(QStringLiteral("CIGammaAdjust"), {{"inputPower", double(2 - float(value("inputPower")))}}, input());
    return out.isNull() ? input() : out;
}
