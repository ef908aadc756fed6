#include "effects/colour/HighlightShadowRed.h"

HighlightShadowRed::HighlightShadowRed()
    : HighlightShadowChannelFilter(QStringLiteral("HighlightShadowRed"), QStringLiteral("tonecurvered"),
                                   QStringLiteral("tonecurveredout"))
{
}

void HighlightShadowRed::registerFilter()
{
    // Supplies the class name and two red tone-curve names to the shared channel filter, and
    // registers a factory under that same class name.
    registerCompanion(QStringLiteral("HighlightShadowRed"), QStringLiteral("Highlight & Shadow - Red"),
                      [] { return std::make_unique<HighlightShadowRed>(); });
}
