/*
 * Runs the "alpha" colour kernel over the input image: the constructor looks the kernel up by
 * name, and outputImage samples the image and applies the kernel to it.
 */
#include "effects/layers/AlphaFilter.h"

#include "platform/image/ColorKernel.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/KernelRegistry.h"
#include "platform/image/Sampler.h"

AlphaFilter::AlphaFilter()
{
    setName(QStringLiteral("AlphaFilter"));
    declareInput(FilterInput::image(kCIInputImageKey));
    alphaKernel = KernelRegistry::colorKernelWithName(QStringLiteral("alpha"));
}

AlphaFilter::~AlphaFilter() = default;

std::unique_ptr<AlphaFilter> AlphaFilter::filterWithName(const QString &)
{
    return std::make_unique<AlphaFilter>();
}

void AlphaFilter::registerFilter()
{
    FilterRegistry::registerFilterName(
        QStringLiteral("AlphaFilter"), [] { return std::make_unique<AlphaFilter>(); },
        {{kCIAttributeFilterDisplayName, QStringLiteral("Alpha Filter")},
         {kCIAttributeFilterCategories,
          QStringList{kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage}}});
}

Image AlphaFilter::outputImage() const
{
    const Image image = imageForKey(kCIInputImageKey);
    // Without the kernel or an input the result is a null image, not the unchanged input.
    // AnimationFilter::compositeLayer relies on this and gives up the composition when it gets
    // one.
    if (!alphaKernel || image.isNull())
        return {};
    const Sampler sampler(image);
    return alphaKernel->applyWithExtent(sampler.definition(), {sampler});
}
