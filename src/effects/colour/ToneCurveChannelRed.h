#pragma once

#include "effects/colour/ToneCurveChannelFilter.h"

#include <memory>

// "Tone Curve - Red": the five-point curve on the red channel only. Never registered by
// name: everything that makes one asks the class.
class ToneCurveChannelRed : public ToneCurveChannelFilter {
    Q_OBJECT
public:
    ToneCurveChannelRed();
    // A new curve with its control made (the name is not looked at).
    static std::unique_ptr<ToneCurveChannelRed> filterWithName(const QString &name = {});
};
