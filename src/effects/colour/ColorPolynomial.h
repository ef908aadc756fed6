#pragma once

#include "effects/colour/BuiltinWrapperFilter.h"

// "Color Polynomial": a cubic per channel (bias, colour, quadratic, cubic terms), clamped to
// 0–1 and cropped to the input.
class ColorPolynomial : public BuiltinWrapperFilter {
    Q_OBJECT
public:
    ColorPolynomial();
    static void registerFilter();
    Image outputImage() const override;
};
