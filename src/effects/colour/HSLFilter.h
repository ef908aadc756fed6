#pragma once

#include "effects/colour/HueStageFilter.h"

// "HSL Adjust": hue, saturation, lightness and contrast through the "hsl" kernel.
class HSLFilter : public HueStageFilter {
    Q_OBJECT
public:
    HSLFilter();
    static void registerFilter();
};
