#pragma once

#include "effects/colour/ColourRangeFilter.h"

// "HSL Swap": the source colour's range moved towards the target colour by hue, saturation
// and lightness percentages ("hslswap"); the smoothing blurs the recoloured picture, the
// mask stays sharp. All three percentages at 0 return the input itself.
class HSLSwap : public ColourRangeFilter {
    Q_OBJECT
public:
    HSLSwap();
    static void registerFilter();
    Image outputImage() const override;

private:
    std::shared_ptr<const ColorKernel> m_hslKernel;
};
