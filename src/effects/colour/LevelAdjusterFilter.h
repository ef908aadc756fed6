#pragma once

#include "effects/colour/KernelAdjusterFilter.h"

#include <array>

// The level pair (exposure and saturation per tonal range): the kernel sees the input O and
// a reference F (the input through "CIColorControls" with the contrast, box-blurred by the
// smoothing when it is 1 or more), the three level factors and three numbers placing the
// tonal ranges. All three levels at exactly 1 return the input itself.
class LevelAdjusterFilter : public KernelAdjusterFilter {
    Q_OBJECT
public:
    Image outputImage() const override;
    // The three numbers after the levels, from the shadows, midtones and highlights
    // tolerances.
    virtual std::array<double, 3> rangeArguments(double shadows, double midtones, double highlights) const = 0;

protected:
    LevelAdjusterFilter(const QString &className, const QString &kernelName, const char *prefix, const char *noun);

private:
    QString m_levelKeys[3];
};
