/*
 * Brightens the input by an amount that follows the phase TimeRule::phase() works out from the two
 * timing inputs and the elapsed seconds. Nothing is kept between renders, so a frame depends on
 * its time and the inputs alone.
 */
#include "effects/stylize/LightFilter.h"

#include "effects/stylize/StylizeEffects.h"
#include "effects/stylize/TimeRule.h"
#include "platform/image/FilterAttributes.h"

LightFilter::LightFilter() : TimeDrivenFilter(QStringLiteral("LightFilter"), QStringLiteral("Flash Light"))
{
    FilterInput repeat = StylizeEffects::singleNumber("inputRepeat", "Repeat", 1, 100, 1, 100, 1);
    FilterInput time = StylizeEffects::singleNumber("inputTime", "Time", 0, 10, 0, 10, 0.5);
    declareInputs({repeat, time,
                   StylizeEffects::singleNumber("inputExposure", "Brightness", 0, 1, 0, 1, 0.5).identity(0.5)});
}

void LightFilter::registerFilter()
{
    StylizeEffects::registerClass(QStringLiteral("LightFilter"), QStringLiteral("Flash Light"),
                                  [] { return std::make_unique<LightFilter>(); });
}

Image LightFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    const std::optional<double> p = TimeRule::phase(numberForKey(QStringLiteral("inputTime")),
                                                    numberForKey(QStringLiteral("inputRepeat")), elapsedSeconds());
    // No phase means no flash at this time, and the input passes as it is.
    if (!p || input.isNull())
        return input;
    // A brightness of 0.5 at phase 0.4 adds 0.2. The image is extended past its edges first, and
    // the crop below brings it back to its extent.
    const Image bright = StylizeEffects::run(
        QStringLiteral("CIColorControls"),
        {{QStringLiteral("inputBrightness"), double(float(numberForKey(QStringLiteral("inputExposure")))) * *p}},
        input.imageByClampingToExtent());
    return StylizeEffects::run(QStringLiteral("CIColorClamp"), {}, bright).imageByCroppingToRect(input.extent());
}
