#pragma once

#include "effects/colour/KernelAdjusterFilter.h"

#include <array>

// The level pair, "Exposure" ("LevelExposure", kernel "levelExposure") and "Saturation"
// ("LevelSaturation", kernel "levelSaturation") per tonal range, rows of one table: the
// kernel sees the input O and a reference F (the input through "CIColorControls" with the
// contrast, box-blurred by the smoothing when it is 1 or more), the three level factors and
// three numbers placing the tonal ranges. All three levels at exactly 1 return the input
// itself.
class LevelAdjusterFilter : public KernelAdjusterFilter {
    Q_OBJECT
public:
    // The three numbers after the levels, from the shadows, midtones and highlights
    // tolerances.
    using RangeArguments = std::array<double, 3> (*)(double shadows, double midtones, double highlights);

    LevelAdjusterFilter(const QString &className, const QString &kernelName, const char *prefix, const char *noun,
                        RangeArguments rangeArguments);

    // Registers the rows of the table under their names with their display names.
    static void registerAdjusters();

    Image outputImage() const override;
    std::array<double, 3> rangeArguments(double shadows, double midtones, double highlights) const
    {
        return m_rangeArguments(shadows, midtones, highlights);
    }

private:
    QString m_levelKeys[3];
    RangeArguments m_rangeArguments;
};
