#pragma once

#include "effects/colour/KernelAdjusterFilter.h"

#include <optional>

// HSV and HSL adjust ("HSVFilter", "HSLFilter", rows of one table): a hue rotation
// ("CIHueAdjust", only for a hue above 0 degrees), then the kernel ("hsv", "hsl") with
// (image, saturation, value or lightness, contrast).
class HueStageFilter : public KernelAdjusterFilter {
    Q_OBJECT
public:
    HueStageFilter(const QString &className, const QString &kernelName, const char *thirdKey, const char *thirdName);

    // Registers the rows of the table under their names with their display names.
    static void registerAdjusters();

    Image outputImage() const override;
    // The "CIHueAdjust" angle for a hue in degrees (single precision, as stored), or
    // nothing when the hue stage is left out.
    static std::optional<float> hueAngle(double degrees);

private:
    const char *m_thirdKey;
};
