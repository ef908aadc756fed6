#pragma once

#include "effects/colour/LevelAdjusterFilter.h"

// "Exposure": exposure per tonal range through the "levelExposure" kernel.
class LevelExposure : public LevelAdjusterFilter {
    Q_OBJECT
public:
    LevelExposure();
    static void registerFilter();
    std::array<double, 3> rangeArguments(double shadows, double midtones, double highlights) const override;
};
