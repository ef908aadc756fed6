#pragma once

#include "effects/colour/BuiltinWrapperFilter.h"

// "Color Matrix": a colour matrix whose rows are colours.
class ColorMatrix : public BuiltinWrapperFilter {
    Q_OBJECT
public:
    ColorMatrix();
    static void registerFilter();
    Image outputImage() const override;
};
