/*
 * Gives HueStageFilter the "hsl" kernel and the key and label of its lightness input.
 */
#include "effects/colour/HSLFilter.h"

HSLFilter::HSLFilter() : HueStageFilter(QStringLiteral("HSLFilter"), QStringLiteral("hsl"), "inputLuminosity", "Lightness") {}

void HSLFilter::registerFilter()
{
    registerAdjuster(QStringLiteral("HSLFilter"), QStringLiteral("HSL Adjust"), [] { return std::make_unique<HSLFilter>(); });
}
