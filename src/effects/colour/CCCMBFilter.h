#pragma once

#include "effects/colour/LookPackFilter.h"

// The look pack "Light Filters": 56 looks, golden hour, moonlight, high and low key.
class CCCMBFilter : public LookPackFilter {
    Q_OBJECT
public:
    CCCMBFilter();
    static void registerFilter();
};
