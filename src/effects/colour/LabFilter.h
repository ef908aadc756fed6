#pragma once

#include "effects/colour/KernelAdjusterFilter.h"

// "Saturation & Lightness": saturation and lightness in L*a*b* through "lab" (always run).
class LabFilter : public KernelAdjusterFilter {
    Q_OBJECT
public:
    LabFilter();
    static void registerFilter();
    Image outputImage() const override;
};
