#pragma once

#include "effects/colour/BuiltinWrapperFilter.h"

// "Black & White": grey through the HSV adjuster, then exposure and gamma.
class BlackWhite : public BuiltinWrapperFilter {
    Q_OBJECT
public:
    BlackWhite();
    static void registerFilter();
    Image outputImage() const override;
};
