#pragma once

#include "effects/colour/LookPackFilter.h"

// The look pack "Camera Filters": 84 looks, film stocks and warming and cooling camera filters.
class CCNWFilter : public LookPackFilter {
    Q_OBJECT
public:
    CCNWFilter();
    static void registerFilter();
};
