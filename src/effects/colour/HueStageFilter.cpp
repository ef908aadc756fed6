#include "effects/colour/HueStageFilter.h"

#include "platform/image/FilterAttributes.h"

#include <cmath>

HueStageFilter::HueStageFilter(const QString &className, const QString &kernelName, const char *thirdKey,
                               const char *thirdName)
    : KernelAdjusterFilter(className, kernelName,
                           {{"inputHue", "Hue", 0, 360, 0},
                            {"inputSaturation", "Saturation", 0, 2, 1},
                            {thirdKey, thirdName, 0.1, 2, 1},
                            {"inputContrast", "Contrast", 0.5, 2, 1}},
                           {"inputContrast", QString::fromLatin1(thirdKey), "inputSaturation", "inputHue"}),
      m_thirdKey(thirdKey)
{
}

std::optional<float> HueStageFilter::hueAngle(double degrees)
{
    const float h = float(degrees);
    if (!(h > 0))
        return std::nullopt;
    return float(double(h) * M_PI / 180.0);
}

Image HueStageFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    if (input.isNull() || !kernel())
        return input;
    Image source = input;
    if (const auto angle = hueAngle(number("inputHue"))) {
        auto hue = Filter::filterWithName(QStringLiteral("CIHueAdjust"));
        if (hue) {
            hue->setDefaults();
            hue->setValue(QStringLiteral("inputAngle"), *angle);
            hue->setValue(kCIInputImageKey, QVariant::fromValue(input));
            const Image rotated = hue->outputImage();
            hue->setValue(kCIInputImageKey, QVariant());
            if (!rotated.isNull())
                source = rotated;
        }
    }
    const Image out = kernel()->applyWithExtent(
        source.extent(), {source, number("inputSaturation"), number(m_thirdKey), number("inputContrast")});
    return out.isNull() ? input : out;
}
