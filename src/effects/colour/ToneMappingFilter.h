#pragma once

#include "effects/colour/BuiltinWrapperFilter.h"

// "Tone Mapping": local tone mapping, cropped to the input.
class ToneMappingFilter : public BuiltinWrapperFilter {
    Q_OBJECT
public:
    ToneMappingFilter();
    static void registerFilter();
    Image outputImage() const override;
};
