/*
 * Flattens broad differences in brightness while keeping detail, by a chain of built-ins in which
 * each step takes the previous one's image. The original frame enters twice: as the start of the
 * grey copy and as the background of the overlay.
 */
#include "effects/colour/ToneMappingFilter.h"

#include "platform/image/AffineTransform.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

#include <cmath>

ToneMappingFilter::ToneMappingFilter()
    : BuiltinWrapperFilter(QStringLiteral("ToneMappingFilter"),
                           {number("inputRadius", "Radius", 2, 60, 31), number("inputUnsharpMaskRadius", "Sharpness", 1, 15, 8),
                            number("inputUnsharpMaskIntensity", "Intensity", 0.1, 1, 0.55)},
                           {"inputUnsharpMaskIntensity", "inputUnsharpMaskRadius", "inputRadius"})
{
}

void ToneMappingFilter::registerFilter()
{
    registerWrapper(QStringLiteral("ToneMappingFilter"), QStringLiteral("Tone Mapping"), [] { return std::make_unique<ToneMappingFilter>(); });
}

Image ToneMappingFilter::outputImage() const
{
    const Image in = input();
    if (in.isNull())
        return in;
    const QVariant identity = QVariant::fromValue(AffineTransform::identity());
    // A blurred, inverted grey copy overlaid on the frame evens out its tones; the unsharp
    // mask then restores the local contrast.
    const Image grey = run(QStringLiteral("CIColorControls"), {{"inputSaturation", 0.0}}, in);
    // Inversion makes highlights dark and shadows bright, a grey of 0.8 becoming 0.2, so the
    // overlay later darkens bright areas and lifts dark ones.
    const Image inverted = run(QStringLiteral("CIColorInvert"), {}, grey);
    // Clamping repeats the edge pixels outwards; without it the blur would mix in transparency
    // along the borders.
    const Image clamped = run(QStringLiteral("CIAffineClamp"), {{"inputTransform", identity}}, inverted, false);
    const Image blurred = run(QStringLiteral("CIGaussianBlur"), {{"inputRadius", value("inputRadius")}}, clamped);
    const Image overlay =
        run(QStringLiteral("CIOverlayBlendMode"), {{kCIInputBackgroundImageKey, QVariant::fromValue(in)}}, blurred);
    const Image spread = run(QStringLiteral("CIAffineClamp"), {{"inputTransform", identity}}, overlay, false);
    const Image sharpened = run(QStringLiteral("CIUnsharpMask"),
                                {{"inputRadius", value("inputUnsharpMaskRadius")},
                                 {"inputIntensity", value("inputUnsharpMaskIntensity")}},
                                spread);
    // The clamped images reach beyond the frame without bound, so the crop restores the input's
    // rectangle. A null result gives back the frame.
    return sharpened.isNull() ? in : sharpened.imageByCroppingToRect(in.extent());
}
