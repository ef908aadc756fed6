/*
 * Sets up the exposure variant of the level adjuster and derives its range numbers from the three
 * tolerances.
 */
#include "effects/colour/LevelExposure.h"

#include <algorithm>
#include <cmath>

LevelExposure::LevelExposure() : LevelAdjusterFilter(QStringLiteral("LevelExposure"), QStringLiteral("levelExposure"), "inputExposure", "") {}

void LevelExposure::registerFilter()
{
    registerAdjuster(QStringLiteral("LevelExposure"), QStringLiteral("Exposure"), [] { return std::make_unique<LevelExposure>(); });
}

std::array<double, 3> LevelExposure::rangeArguments(double s, double m, double h) const
{
    // A minimum or maximum ignores an operand that is not a number.
    auto lo = [](double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); };
    auto hi = [](double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); };
    const double low = lo(lo(s, m), h);
    const double high = hi(hi(s, 2 * m), h);
    // Tolerances 0.1, 0.25 and 0.4 give a lowest of 0.1 and a highest of 0.5; the gap of 0.4 is
    // capped at the midtones' 0.25.
    const double width = std::min(m, std::max(high - low, 0.0));
    return {low, width, high};
}
