#pragma once

#include "effects/colour/ToneCurveChannelFilter.h"

#include <memory>

// "Tone Curve - Blue": the five-point curve on the blue channel only. Never registered by
// name: everything that makes one asks the class.
class ToneCurveChannelBlue : public ToneCurveChannelFilter {
    Q_OBJECT
public:
    ToneCurveChannelBlue();
    // A new curve with its control made (the name is not looked at).
    static std::unique_ptr<ToneCurveChannelBlue> filterWithName(const QString &name = {});
};
