#pragma once

#include "effects/colour/HighlightShadowChannelFilter.h"

// "Highlight & Shadow - Red": the companion that goes before the red tone curve.
class HighlightShadowRed : public HighlightShadowChannelFilter {
    Q_OBJECT
public:
    HighlightShadowRed();
    static void registerFilter();
};
