#pragma once

#include "effects/colour/ToneCurveEffect.h"

#include <memory>

// "Tone Curve": the five-point curve on every colour channel, through "CIToneCurve".
// Never registered by name: everything that makes one asks the class.
class ToneCurveFilter : public ToneCurveEffect {
    Q_OBJECT
public:
    ToneCurveFilter();
    // A new curve with its control made (the name is not looked at).
    static std::unique_ptr<ToneCurveFilter> filterWithName(const QString &name = {});

    Image outputImage() const override;
};
