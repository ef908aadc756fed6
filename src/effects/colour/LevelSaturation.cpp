/*
 * Sets up the saturation variant of the level adjuster, whose range numbers are the shadows,
 * midtones and highlights tolerances handed through in that order without change.
 */
#include "effects/colour/LevelSaturation.h"

#include <algorithm>
#include <cmath>

LevelSaturation::LevelSaturation() : LevelAdjusterFilter(QStringLiteral("LevelSaturation"), QStringLiteral("levelSaturation"), "inputSaturation", "saturation") {}

void LevelSaturation::registerFilter()
{
    registerAdjuster(QStringLiteral("LevelSaturation"), QStringLiteral("Saturation"), [] { return std::make_unique<LevelSaturation>(); });
}

std::array<double, 3> LevelSaturation::rangeArguments(double s, double m, double h) const
{
    return {s, m, h};
}
