#pragma once

#include "effects/colour/BuiltinWrapperFilter.h"

// "Color Clamp": clamps each colour component between two colours.
class ColorClamp : public BuiltinWrapperFilter {
    Q_OBJECT
public:
    ColorClamp();
    static void registerFilter();
    Image outputImage() const override;
};
