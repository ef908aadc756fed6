#pragma once

#include "effects/colour/LookPackFilter.h"

// The look pack "Color Variations": 59 looks, a grid of temperature, tint and saturation.
class CCFilter : public LookPackFilter {
    Q_OBJECT
public:
    CCFilter();
    static void registerFilter();
};
