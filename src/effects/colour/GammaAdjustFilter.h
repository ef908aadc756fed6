#pragma once

#include "effects/colour/BuiltinWrapperFilter.h"

// "Gamma Adjust": gamma with the panel's value p giving the power 2 − p.
class GammaAdjustFilter : public BuiltinWrapperFilter {
    Q_OBJECT
public:
    GammaAdjustFilter();
    static void registerFilter();
    Image outputImage() const override;
};
