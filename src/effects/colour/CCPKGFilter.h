#pragma once

#include "effects/colour/LookPackFilter.h"

// The look pack "Color Effects": 36 looks, cross-processing, bleach bypass and duotones.
class CCPKGFilter : public LookPackFilter {
    Q_OBJECT
public:
    CCPKGFilter();
    static void registerFilter();
};
