// Compositing built-ins: source-over and the two mask blends.
#include "platform/image/BuiltinFilters.h"

#include "platform/image/ColorKernel.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/KernelMath.h"

#include <algorithm>

namespace {

// The registrations below share this one category list, so their attribute maps differ only in the
// display name.
QVariantMap classAttributes(const QString &displayName)
{
    return {{kCIAttributeFilterDisplayName, displayName},
            {kCIAttributeFilterCategories,
             QStringList{kCICategoryCompositeOperation, kCICategoryVideo, kCICategoryStillImage,
                         kCICategoryInterlaced, kCICategoryNonSquarePixels, kCICategoryHighDynamicRange,
                         kCICategoryBuiltIn}}};
}

// (image, background, mask) → image·w + background·(1 − w), premultiplied, w from one
// channel of the mask (green or alpha), clamped to 0…1. Outside the mask's extent the
// mask is transparent black, so w is 0 there and the background shows.
// image · w + background · (1 − w), w the mask's `channel` clamped to [0, 1].
OMBREL_VECTOR_CLONES void blendWithMaskRow(float *__restrict out, const float *__restrict img,
                                           const float *__restrict bg, const float *__restrict mask, int channel,
                                           int count)
{
    // The __restrict pointers promise that out overlaps none of the input rows; a row blended in
    // place would break that.
    for (int i = 0; i < count; ++i) {
        // Pixels are four floats, so channel 1 reads green and 3 reads alpha. Clamping keeps the
        // result between the two pictures even when the mask holds values beyond 0…1.
        const float w = std::clamp(mask[4 * i + channel], 0.0f, 1.0f);
        // Alpha takes the same weight as the colours, which keeps the result premultiplied. With w
        // = 0.25, an image value of 0.8 over a background of 0.4 gives 0.2 + 0.3 = 0.5.
        for (int k = 0; k < 4; ++k)
            out[4 * i + k] = img[4 * i + k] * w + bg[4 * i + k] * (1 - w);
    }
}

// Builds a kernel with the channel fixed by capture, so each mask channel needs a kernel of its
// own. The lambda takes inputs 0, 1 and 2 as image, background and mask, the order in which
// outputImage must pass them.
std::shared_ptr<ColorKernel> blendKernel(int channel)
{
    return ColorKernel::create(channel == 1 ? QStringLiteral("CIBlendWithMask") : QStringLiteral("CIBlendWithAlphaMask"),
                               [channel](const KernelSpan &s) {
                                   blendWithMaskRow(s.out, s.inputs[0], s.inputs[1], s.inputs[2], channel, s.count);
                               });
}

class SourceOverFilter : public Filter
{
public:
    SourceOverFilter()
    {
        declareInputs({FilterInput::image(kCIInputImageKey), FilterInput::image(kCIInputBackgroundImageKey)});
    }
    Image outputImage() const override
    {
        const Image in = imageForKey(kCIInputImageKey);
        const Image background = imageForKey(kCIInputBackgroundImageKey);
        // Both pictures are required: with either one unset the result is a null image, not the
        // other picture passed through.
        if (in.isNull() || background.isNull())
            return {};
        return in.imageByCompositingOverImage(background);
    }
};

class BlendWithMaskFilter : public Filter
{
public:
    explicit BlendWithMaskFilter(int channel) : m_channel(channel)
    {
        declareInputs({FilterInput::image(kCIInputImageKey), FilterInput::image(kCIInputBackgroundImageKey),
                       FilterInput::image(kCIInputMaskImageKey)});
    }
    Image outputImage() const override
    {
        const Image in = imageForKey(kCIInputImageKey);
        const Image background = imageForKey(kCIInputBackgroundImageKey);
        const Image mask = imageForKey(kCIInputMaskImageKey);
        if (in.isNull() || background.isNull() || mask.isNull())
            return {};
        // Function statics: each kernel is built on the first call that gets this far,
        // thread-safely, and then shared by every instance, so rendering again builds nothing new.
        static const auto green = blendKernel(1);
        static const auto alpha = blendKernel(3);
        const auto &kernel = m_channel == 1 ? green : alpha;
        // Where the mask is 0 the background shows, where it is 1 the image: the result
        // can reach as far as either.
        const Rect extent = in.extent().united(background.extent());
        return kernel->applyWithExtent(extent, {in, background, mask});
    }

private:
    // Index of the mask channel within a pixel: 1 selects the green kernel, and any other value
    // falls to the alpha one.
    int m_channel;
};

} // namespace

void registerBuiltinCompositingFilters()
{
    // Each registration hands over a factory, so a filter object is made only when the factory
    // runs, and each run gives a new one.
    FilterRegistry::registerFilterName(QStringLiteral("CISourceOverCompositing"),
                                       [] { return std::make_unique<SourceOverFilter>(); },
                                       classAttributes(QStringLiteral("Source Over")));
    FilterRegistry::registerFilterName(QStringLiteral("CIBlendWithMask"),
                                       [] { return std::make_unique<BlendWithMaskFilter>(1); },
                                       classAttributes(QStringLiteral("Blend with Mask")));
    FilterRegistry::registerFilterName(QStringLiteral("CIBlendWithAlphaMask"),
                                       [] { return std::make_unique<BlendWithMaskFilter>(3); },
                                       classAttributes(QStringLiteral("Blend with Alpha Mask")));
}
