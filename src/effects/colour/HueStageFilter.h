#pragma once

#include "effects/colour/KernelAdjusterFilter.h"

#include <optional>

// HSV and HSL adjust: a hue rotation ("CIHueAdjust", only for a hue above 0 degrees), then
// the kernel with (image, saturation, value or lightness, contrast).
class HueStageFilter : public KernelAdjusterFilter {
    Q_OBJECT
public:
    Image outputImage() const override;
    // The "CIHueAdjust" angle for a hue in degrees (single precision, as stored), or
    // nothing when the hue stage is left out.
    static std::optional<float> hueAngle(double degrees);

protected:
    HueStageFilter(const QString &className, const QString &kernelName, const char *thirdKey, const char *thirdName);

private:
    const char *m_thirdKey;
};
