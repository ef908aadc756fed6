#pragma once

#include "effects/colour/BuiltinWrapperFilter.h"

// "RGB Adjust": a gain per channel.
class RGBFilter : public BuiltinWrapperFilter {
    Q_OBJECT
public:
    RGBFilter();
    static void registerFilter();
    Image outputImage() const override;
};
