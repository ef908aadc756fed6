#pragma once

#include "effects/colour/ToneCurveEffect.h"

#include "platform/image/Kernel.h"

// A tone curve on one channel: the entry kernel puts that channel into all three, the curve
// ("CIToneCurve") works on that, and the exit kernel takes the curve's channel back into the
// untouched input. The kernels are looked up once, when the effect is made.
class ToneCurveChannelFilter : public ToneCurveEffect {
    Q_OBJECT
public:
    Image outputImage() const override;

protected:
    ToneCurveChannelFilter(const QString &className, const QString &entryKernel, const QString &exitKernel);

private:
    std::shared_ptr<const ColorKernel> m_entryKernel, m_exitKernel;
};
