/*
 * Ties the shared highlight and shadow steps to the kernels "tonecurvegreen" and
 * "tonecurvegreenout", using one class name for both construction and registration.
 */
#include "effects/colour/HighlightShadowGreen.h"

HighlightShadowGreen::HighlightShadowGreen()
    : HighlightShadowChannelFilter(QStringLiteral("HighlightShadowGreen"), QStringLiteral("tonecurvegreen"),
                                   QStringLiteral("tonecurvegreenout"))
{
}

void HighlightShadowGreen::registerFilter()
{
    registerCompanion(QStringLiteral("HighlightShadowGreen"), QStringLiteral("Highlight & Shadow - Green"),
                      [] { return std::make_unique<HighlightShadowGreen>(); });
}
