#pragma once

#include "effects/colour/BuiltinWrapperFilter.h"

// "Hue Adjust": hue rotation in degrees.
class HueFilter : public BuiltinWrapperFilter {
    Q_OBJECT
public:
    HueFilter();
    static void registerFilter();
    Image outputImage() const override;
};
