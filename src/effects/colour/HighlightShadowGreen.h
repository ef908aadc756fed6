#pragma once

#include "effects/colour/HighlightShadowChannelFilter.h"

// "Highlight & Shadow - Green": the companion that goes before the green tone curve.
class HighlightShadowGreen : public HighlightShadowChannelFilter {
    Q_OBJECT
public:
    HighlightShadowGreen();
    static void registerFilter();
};
