/*
 * Gives HueStageFilter the "hsv" kernel and the key and label of its value input.
 */
#include "effects/colour/HSVFilter.h"

HSVFilter::HSVFilter() : HueStageFilter(QStringLiteral("HSVFilter"), QStringLiteral("hsv"), "inputValue", "Value") {}

void HSVFilter::registerFilter()
{
    registerAdjuster(QStringLiteral("HSVFilter"), QStringLiteral("HSV Adjust"), [] { return std::make_unique<HSVFilter>(); });
}
