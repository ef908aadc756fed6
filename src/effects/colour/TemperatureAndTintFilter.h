#pragma once

#include "effects/colour/BuiltinWrapperFilter.h"

// "Temperature & Tint": white balance from a neutral to a target.
class TemperatureAndTintFilter : public BuiltinWrapperFilter {
    Q_OBJECT
public:
    TemperatureAndTintFilter();
    static void registerFilter();
    Image outputImage() const override;
};
