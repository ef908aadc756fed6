#pragma once

#include "effects/colour/ToneCurveEffect.h"

#include "platform/image/Kernel.h"

struct ToneCurveClass;

// A tone curve on one channel ("ToneCurveChannelRed" …, rows of the tone-curve classes):
// the entry kernel puts that channel into all three, the curve ("CIToneCurve") works on
// that, and the exit kernel takes the curve's channel back into the untouched input. The
// kernels are looked up once, when the effect is made.
class ToneCurveChannelFilter : public ToneCurveEffect {
    Q_OBJECT
public:
    explicit ToneCurveChannelFilter(const ToneCurveClass &row);

    Image outputImage() const override;

private:
    std::shared_ptr<const ColorKernel> m_entryKernel, m_exitKernel;
};
