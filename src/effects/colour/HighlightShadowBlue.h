#pragma once

#include "effects/colour/HighlightShadowChannelFilter.h"

// "Highlight & Shadow - Blue": the companion that goes before the blue tone curve.
class HighlightShadowBlue : public HighlightShadowChannelFilter {
    Q_OBJECT
public:
    HighlightShadowBlue();
    static void registerFilter();
};
