/*
 * Applies a tone curve to one channel in three passes: the entry kernel, the curve built from the
 * effect's points, and the exit kernel. A pass that yields null ends the work and gives back the
 * input.
 */
#include "effects/colour/ToneCurveChannelFilter.h"

#include "effects/colour/ToneCurveClasses.h"

#include "platform/image/ColourEffectKernels.h"
#include "platform/image/FilterAttributes.h"

ToneCurveChannelFilter::ToneCurveChannelFilter(const ToneCurveClass &row)
    : ToneCurveEffect(QString::fromLatin1(row.className))
{
    // Registration comes first so that the lookups by name below can find the kernels.
    registerColourEffectKernels();
    m_entryKernel = KernelRegistry::colorKernelWithName(QString::fromLatin1(row.entryKernel));
    m_exitKernel = KernelRegistry::colorKernelWithName(QString::fromLatin1(row.exitKernel));
}

Image ToneCurveChannelFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    if (input.isNull() || !m_entryKernel || !m_exitKernel)
        return input;
    const Image prepared = m_entryKernel->applyWithExtent(input.extent(), {input});
    if (prepared.isNull())
        return input;
    // This is the inherited member without arguments, not the free function that takes a class
    // name.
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
