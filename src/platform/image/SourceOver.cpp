/*
 * Composites one picture over another by handing both to a kernel looked up by name. The
 * constructor declares the two inputs and keeps the kernel. outputImage then reads the inputs by
 * key on each call and builds its result from them.
 */
#include "platform/image/SourceOver.h"

#include "platform/image/FilterRegistry.h"
#include "platform/image/GeneralKernel.h"
#include "platform/image/KernelRegistry.h"
#include "platform/image/Sampler.h"

SourceOver::SourceOver()
{
    declareInputs({FilterInput::image(kCIInputImageKey), FilterInput::image(kCIInputBackgroundImageKey)});
    sourceOverKernel = KernelRegistry::generalKernelWithName(QStringLiteral("sourceover"));
}

SourceOver::~SourceOver() = default;

void SourceOver::registerFilter()
{
    FilterRegistry::registerFilterName(
        QStringLiteral("SourceOver"), [] { return std::make_unique<SourceOver>(); },
        {{kCIAttributeFilterDisplayName, QStringLiteral("Source Over")},
         {kCIAttributeFilterCategories, QStringList{kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage}}});
}

QVariantMap SourceOver::customAttributes() const
{
    return {{kCIAttributeFilterName, QStringLiteral("SourceOver")},
            {kCIAttributeFilterDisplayName, QStringLiteral("Source Over")}};
}

Image SourceOver::outputImage() const
{
    const Image image = imageForKey(kCIInputImageKey);
    const Image background = imageForKey(kCIInputBackgroundImageKey);
    // A kernel the lookup did not find ends the same way as a missing input: a null image.
    if (!sourceOverKernel || image.isNull() || background.isNull())
        return {};
    // The kernel takes the background first; each argument is read where the output pixel is.
    const Sampler under(background);
    // The background's extent bounds the result. With a background 100 wide from 0 and an image
    // spanning 80 to 120, the image's last 20 columns are cut off.
    return sourceOverKernel->applyWithExtent(under.definition(), {under, Sampler(image)});
}
