#pragma once

#include "effects/colour/ToneCurveEffect.h"

// "Tone Curve": the five-point curve on every colour channel, through "CIToneCurve".
// Never registered by name: everything that makes one asks makeToneCurve.
class ToneCurveFilter : public ToneCurveEffect {
    Q_OBJECT
public:
    ToneCurveFilter();

    Image outputImage() const override;
};
