#pragma once

#include "effects/colour/KernelAdjusterFilter.h"

// "CMYK Adjust": cyan, magenta, yellow and black levels through "CMYKKernel" (always run).
class CMYKFilter : public KernelAdjusterFilter {
    Q_OBJECT
public:
    CMYKFilter();
    static void registerFilter();
    Image outputImage() const override;
};
