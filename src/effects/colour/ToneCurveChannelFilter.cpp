#include "effects/colour/ToneCurveChannelFilter.h"

#include "platform/image/ColourEffectKernels.h"
#include "platform/image/FilterAttributes.h"

ToneCurveChannelFilter::ToneCurveChannelFilter(const QString &className, const QString &entryKernel,
                                               const QString &exitKernel)
    : ToneCurveEffect(className)
{
    registerColourEffectKernels();
    m_entryKernel = KernelRegistry::colorKernelWithName(entryKernel);
    m_exitKernel = KernelRegistry::colorKernelWithName(exitKernel);
}

Image ToneCurveChannelFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    if (input.isNull() || !m_entryKernel || !m_exitKernel)
        return input;
    const Image prepared = m_entryKernel->applyWithExtent(input.extent(), {input});
    if (prepared.isNull())
        return input;
    auto curve = makeToneCurve();
    if (!curve)
        return input;
    curve->setValue(kCIInputImageKey, QVariant::fromValue(prepared));
    const Image curved = curve->outputImage();
    curve->setValue(kCIInputImageKey, QVariant());
    if (curved.isNull())
        return input;
    const Image out = m_exitKernel->applyWithExtent(input.extent(), {curved, input});
    return out.isNull() ? input : out;
}
