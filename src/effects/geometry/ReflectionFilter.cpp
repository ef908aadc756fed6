/*
 * Mirrors the frame about its vertical centre line and, below full strength, mixes the mirror with
 * the original through "MixFilter". If that filter is missing or gives no image, the plain mirror
 * is returned.
 */
#include "effects/geometry/ReflectionFilter.h"

#include "effects/geometry/GeometryEffects.h"

ReflectionFilter::ReflectionFilter()
    : GeometryFilter(QStringLiteral("ReflectionFilter"), QStringLiteral("Specular"), {QStringLiteral("inputPercent")},
                     {GeometryEffects::number("inputPercent", "Compositing", 0.1, 1.0, 1.0)})
{
}

Image ReflectionFilter::outputImage() const
{
    const Image frame = input();
    if (frame.isNull())
        return {};
    const Rect e = frame.extent();
    // Each x becomes 2 · midX − x while y stays: in a frame from 0 to 1000, x = 100 lands on 900,
    // so the extent is unchanged.
    const AffineTransform mirror = AffineTransform::makeTranslation(-e.midX(), -e.midY())
                                       .concatenating(AffineTransform::makeScale(-1, 1))
                                       .concatenating(AffineTransform::makeTranslation(e.midX(), e.midY()));
    const Image mirrored =
        GeometryEffects::run(QStringLiteral("CIAffineTransform"),
                             {{QStringLiteral("inputTransform"), QVariant::fromValue(mirror)}}, frame)
            .imageByCroppingToRect(e);
    const double percent = numberOrDefault(QStringLiteral("inputPercent"));
    // Written as a negation so that a NaN also takes the plain mirror.
    if (!(percent < 1.0))
        return mirrored;
    const std::unique_ptr<Filter> mix = Filter::filterWithName(QStringLiteral("MixFilter"));
    if (!mix)
        return mirrored;
    mix->setValue(QStringLiteral("inputImage0"), QVariant::fromValue(mirrored));
    mix->setValue(QStringLiteral("inputImage1"), QVariant::fromValue(frame));
    mix->setValue(QStringLiteral("inputMix"), percent);
    // The output has to be taken before the two images are cleared from the filter.
    const Image output = mix->outputImage();
    mix->setValue(QStringLiteral("inputImage0"), QVariant());
    mix->setValue(QStringLiteral("inputImage1"), QVariant());
    return output.isNull() ? mirrored : output;
}
