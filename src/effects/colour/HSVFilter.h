#pragma once

#include "effects/colour/HueStageFilter.h"

// "HSV Adjust": hue, saturation, value and contrast through the "hsv" kernel.
class HSVFilter : public HueStageFilter {
    Q_OBJECT
public:
    HSVFilter();
    static void registerFilter();
};
