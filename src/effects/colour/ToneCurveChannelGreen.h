#pragma once

#include "effects/colour/ToneCurveChannelFilter.h"

#include <memory>

// "Tone Curve - Green": the five-point curve on the green channel only. Never registered by
// name: everything that makes one asks the class.
class ToneCurveChannelGreen : public ToneCurveChannelFilter {
    Q_OBJECT
public:
    ToneCurveChannelGreen();
    // A new curve with its control made (the name is not looked at).
    static std::unique_ptr<ToneCurveChannelGreen> filterWithName(const QString &name = {});
};
