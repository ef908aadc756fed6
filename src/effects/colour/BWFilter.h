#pragma once

#include "effects/colour/LookPackFilter.h"

// The look pack "Black & White Filters": 45 looks, channel mixes and toners; the last four are PNG images.
class BWFilter : public LookPackFilter {
    Q_OBJECT
public:
    BWFilter();
    static void registerFilter();
};
