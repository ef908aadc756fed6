/*
 * Blends two stored images through the "mix" colour kernel. The constructor declares the inputs
 * and fetches the kernel, and outputImage reads the inputs afresh on each call. mixInput describes
 * the weight for both the declaration and the advertised attributes, so the two cannot drift
 * apart.
 */
#include "effects/preview/MixFilter.h"

#include "platform/image/ColorKernel.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/KernelRegistry.h"
#include "platform/image/Sampler.h"

namespace {

const QString kMixInputImage0 = QStringLiteral("inputImage0");
const QString kMixInputImage1 = QStringLiteral("inputImage1");
const QString kMixInputMix = QStringLiteral("inputMix");

FilterInput mixInput()
{
    // Default and identity are both 1, so a weight that was never set leaves the first image
    // unmixed.
    return FilterInput::number(kMixInputMix, 1.0, kCIAttributeTypeScalar)
        .range(0.0, 1.0)
        .slider(0.0, 1.0)
        .identity(1.0)
        .display(QStringLiteral("Mix"));
}

} // namespace

MixFilter::MixFilter()
{
    declareInputs({FilterInput::image(kMixInputImage0), FilterInput::image(kMixInputImage1), mixInput()});
    mixKernel = KernelRegistry::colorKernelWithName(QStringLiteral("mix"));
}

MixFilter::~MixFilter() = default;

void MixFilter::registerFilter()
{
    FilterRegistry::registerFilterName(
        QStringLiteral("MixFilter"), [] { return std::make_unique<MixFilter>(); },
        {{kCIAttributeFilterDisplayName, QStringLiteral("Mix Filter")},
         {kCIAttributeFilterCategories,
          QStringList{kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage}}});
}

QStringList MixFilter::inputKeys() const
{
    return {kMixInputMix};
}

QVariantMap MixFilter::customAttributes() const
{
    return {{kCIAttributeFilterName, QStringLiteral("MixFilter")},
            {kCIAttributeFilterDisplayName, QStringLiteral("Mix Filter")},
            {kMixInputMix, mixInput().attributes()}};
}

Image MixFilter::outputImage() const
{
    const Image image0 = imageForKey(kMixInputImage0);
    const Image image1 = imageForKey(kMixInputImage1);
    // Both images are required even at weight 1 or 0, where only one of them would show.
    if (!mixKernel || image0.isNull() || image1.isNull())
        return {};
    const Sampler a(image0);
    const Sampler b(image1);
    // The argument order matters: swapping a and b would reverse the fade. A weight of 0.25 gives
    // a quarter of a and three quarters of b.
    return mixKernel->applyWithExtent(a.definition(), {a, b, numberOrDefault(kMixInputMix)});
}
