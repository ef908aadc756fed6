#pragma once

#include "effects/colour/ColourRangeFilter.h"

// "Color Swap": the source colour's range painted with the flat target colour, through the
// smoothed mask.
class ColorSubFilter : public ColourRangeFilter {
    Q_OBJECT
public:
    ColorSubFilter();
    static void registerFilter();
    Image outputImage() const override;
};
