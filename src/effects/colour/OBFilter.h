#pragma once

#include "effects/colour/LookPackFilter.h"

// The look pack "Ombrel Effects": 74 looks, the program's own cinematic signatures.
class OBFilter : public LookPackFilter {
    Q_OBJECT
public:
    OBFilter();
    static void registerFilter();
};
