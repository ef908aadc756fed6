/*
 * Mixes the unfiltered frame with the chain's image and composites the mix over that same image.
 * outputImage first makes sure it has both frames, a usable operation and the mix kernel, and
 * otherwise passes the chain's image through. From there the picture decides the path: without
 * one, the mix is placed and composited directly; with one, the composite is made in place and
 * CIBlendWithMask shows it through the placed picture. A picture found in the well during a render
 * is stored for the following one, so a render never changes path halfway.
 */
#include "effects/layers/BlendFilter.h"

#include "model/CompositingOperationMenu.h"
#include "model/EffectRegistration.h"
#include "platform/image/ColorKernel.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/KernelRegistry.h"
#include "platform/image/Sampler.h"

namespace blendfilter {
namespace {

const QString kClassName = QStringLiteral("BlendFilter");
const QString kDisplayName = QStringLiteral("Blend Filter");
const QString kOriginal = QStringLiteral("inputOriginalImage");
const QString kMix = QStringLiteral("inputMix");

} // namespace
} // namespace blendfilter

BlendFilter::BlendFilter() : m_mixKernel(KernelRegistry::colorKernelWithName(QStringLiteral("mix")))
{
    setName(blendfilter::kClassName);
    declareBlendInputs(4.0, {FilterInput::image(blendfilter::kOriginal), FilterInput::number(blendfilter::kMix, 0)
                                                                .range(0, 1)
                                                                .slider(0, 1)
                                                                .identity(0)
                                                                .display(QStringLiteral("Original frame"))});
    createMenu();
}

BlendFilter::~BlendFilter() = default;

void BlendFilter::registerFilter()
{
    registerEffectClass(blendfilter::kClassName, blendfilter::kDisplayName,
                        [] { return std::make_unique<BlendFilter>(); });
}

QStringList BlendFilter::inputKeys() const
{
    // The operation index is left out here, although customAttributes describes it.
    return {blendfilter::kMix, QStringLiteral("inputSize"), QStringLiteral("inputRotation"), QStringLiteral("inputOpacity")};
}

QVariantMap BlendFilter::customAttributes() const
{
    return attributesOf({QStringLiteral("inputSelectedFilter"), QStringLiteral("inputOpacity"),
                         QStringLiteral("inputSize"), QStringLiteral("inputRotation"), blendfilter::kMix},
                        blendfilter::kDisplayName);
}

// The argument order matters: the amount is the share of the first image, and the result has the
// first image's extent. Both calls pass the unfiltered frame first, so 0.25 means a quarter of it
// and three quarters of the chain's image. The kernel is used unchecked, so callers must have
// tested it.
Image BlendFilter::mixed(const Image &first, const Image &second, double amount) const
{
    const Sampler a(first);
    const Sampler b(second);
    return m_mixKernel->applyWithExtent(a.definition(), {a, b, amount});
}

Image BlendFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    const Image original = imageForKey(blendfilter::kOriginal);
    // With only the unfiltered frame missing, the chain's image passes unchanged; with the chain's
    // image missing, the result is null.
    if (original.isNull() || input.isNull())
        return input;
    const quint64 n = followSelectedFilter();
    // Besides sorting out indexes that name no operation, this is the check that lets mixed() use
    // the kernel below.
    if (n == CompositingOperationMenu::noOperation || CompositingOperationMenu::platformFilterName(n).isEmpty()
        || !m_mixKernel)
        return input;
    const double size = numberOrDefault(QStringLiteral("inputSize"));
    const double degrees = numberOrDefault(QStringLiteral("inputRotation"));
    const double amount = numberOrDefault(blendfilter::kMix);
    const Rect frame = input.extent();

    // The mixed frame is the layer; with a picture, the picture is the mask and the mixed
    // frame stays where it is.
    const Image frameMix = mixed(original, input, amount);
    const Image mask = picture();
    Image layer;
    Image placedMask;
    if (!mask.isNull()) {
        // The mix has the unfiltered frame's extent, which may differ from that of the chain's
        // image, so it is cut to the latter.
        layer = frameMix.imageByCroppingToRect(frame);
        // The picture is scaled by both factors: a preview scaling of 0.5 with a "Size" of 2
        // places it at its own size.
        placedMask = placedLayer(mask, degrees, previewScaling() * size, frame);
    } else {
        // The mixed frame already has the frame's size: no preview scaling.
        layer = placedLayer(frameMix, degrees, size, frame);
    }
    recordImageRect(layer);
    // A picture dropped into the well takes part from the next render on.
    if (wellHasPicture() && mask.isNull())
        takePictureFromWell();

    const float opacity = float(numberOrDefault(QStringLiteral("inputOpacity")));
    if (placedMask.isNull()) {
        const Image combined = CompositingOperationMenu::composite(n, layer, input, opacity);
        return combined.isNull() ? input : combined;
    }
    // Full opacity here, because the fading is done on the mask further down. Using it in both
    // places would fade twice: 0.5 would leave only 0.25.
    const Image combined = CompositingOperationMenu::composite(n, layer, input, 1.0f);
    if (combined.isNull())
        return input;
    const std::unique_ptr<Filter> blend = Filter::filterWithName(QStringLiteral("CIBlendWithMask"));
    if (!blend)
        return input;
    blend->setDefaults();
    blend->setValue(kCIInputImageKey, QVariant::fromValue(combined));
    // Outside the mask the shares are swapped: with "Original frame" at 0.25, the background holds
    // 0.75 of the unfiltered frame.
    blend->setValue(kCIInputBackgroundImageKey,
                    QVariant::fromValue(mixed(original, input, 1.0 - amount).imageByCroppingToRect(frame)));
    // Fading the mask instead of the composite lets the background show through as opacity falls.
    blend->setValue(kCIInputMaskImageKey,
                    QVariant::fromValue(CompositingOperationMenu::opacityStep(placedMask, opacity)));
    const Image output = blend->outputImage();
    // The output has been taken, so the three images are released from the blend filter.
    for (const char *key : {kCIInputImageKey, kCIInputBackgroundImageKey, kCIInputMaskImageKey})
        blend->setValue(QLatin1String(key), QVariant());
    return output.isNull() ? input : output;
}
