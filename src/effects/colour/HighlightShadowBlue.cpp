/*
 * Ties the shared highlight and shadow steps to the kernels "tonecurveblue" and
 * "tonecurveblueout", using one class name for both construction and registration.
 */
#include "effects/colour/HighlightShadowBlue.h"

HighlightShadowBlue::HighlightShadowBlue()
    : HighlightShadowChannelFilter(QStringLiteral("HighlightShadowBlue"), QStringLiteral("tonecurveblue"),
                                   QStringLiteral("tonecurveblueout"))
{
}

void HighlightShadowBlue::registerFilter()
{
    registerCompanion(QStringLiteral("HighlightShadowBlue"), QStringLiteral("Highlight & Shadow - Blue"),
                      [] { return std::make_unique<HighlightShadowBlue>(); });
}
