#pragma once

#include "effects/colour/ColourRangeFilter.h"

// "Selective Correction": saturation, lightness and contrast corrected ("hsl") in the source
// colour's range only, through the smoothed mask.
class SelectiveCorrection : public ColourRangeFilter {
    Q_OBJECT
public:
    SelectiveCorrection();
    static void registerFilter();
    Image outputImage() const override;

private:
    std::shared_ptr<const ColorKernel> m_hslKernel;
};
