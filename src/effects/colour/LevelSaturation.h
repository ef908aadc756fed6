#pragma once

#include "effects/colour/LevelAdjusterFilter.h"

// "Saturation": saturation per tonal range through the "levelSaturation" kernel.
class LevelSaturation : public LevelAdjusterFilter {
    Q_OBJECT
public:
    LevelSaturation();
    static void registerFilter();
    std::array<double, 3> rangeArguments(double shadows, double midtones, double highlights) const override;
};
