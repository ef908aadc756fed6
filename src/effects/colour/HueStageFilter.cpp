/*
 * Runs an optional hue rotation and then one colour kernel over the frame. The two table rows
 * differ in kernel and third input, and each becomes a registered factory that passes its row to
 * the constructor. Rendering rotates first, so the kernel sees the turned colours, and it returns
 * the input when the kernel gives nothing.
 */
#include "effects/colour/HueStageFilter.h"

#include "platform/image/FilterAttributes.h"

#include <cmath>

// The third key is kept as a bare pointer, so its text must outlive the effect; the table passes
// string literals.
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

namespace huestagefilter {

struct HueStage
{
    const char *className;
    const char *displayName;
    const char *kernelName;
    const char *thirdKey;
    const char *thirdName;
};

const HueStage kHueStages[] = {
    {"HSVFilter", "HSV Adjust", "hsv", "inputValue", "Value"},
    {"HSLFilter", "HSL Adjust", "hsl", "inputLuminosity", "Lightness"},
};

} // namespace huestagefilter

void HueStageFilter::registerAdjusters()
{
    for (const huestagefilter::HueStage &row : huestagefilter::kHueStages) {
        const QString className = QString::fromLatin1(row.className);
        // The row is captured by reference, which holds because the table has static storage; the
        // class name is local to the loop and is copied.
        registerAdjuster(className, QString::fromUtf8(row.displayName), [&row, className] {
            return std::make_unique<HueStageFilter>(className, QString::fromLatin1(row.kernelName), row.thirdKey,
                                                    row.thirdName);
        });
    }
}

std::optional<float> HueStageFilter::hueAngle(double degrees)
{
    const float h = float(degrees);
    // Written as a negated test so that not-a-number is left out along with zero and negative
    // hues. A hue of 180 gives about 3.14159.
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
    // Hue is not passed on, unlike in the base class, which would hand the kernel every declared
    // number.
    const Image out = kernel()->applyWithExtent(
        source.extent(), {source, number("inputSaturation"), number(m_thirdKey), number("inputContrast")});
    return out.isNull() ? input : out;
}
