/*
 * Replaces pixels near a key colour with a flat background by handing the frame, a colour image
 * cropped to the frame's extent and the key's four components to a named kernel. The constructor
 * declares the inputs, and each outputImage call reads their current values. A null input stays
 * null; a missing kernel or a null result passes the frame through.
 */
#include "effects/keying/GSChromaKeyFilter.h"

#include "platform/image/ColorKernel.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/KernelRegistry.h"
#include "platform/image/Vector.h"

GSChromaKeyFilter::GSChromaKeyFilter()
{
    setName(QStringLiteral("GSChromaKeyFilter"));
    const QVariant green = QVariant::fromValue(Color(0, 1, 0, 1));
    declareInputs({
        FilterInput::image(kCIInputImageKey),
        FilterInput::color(QStringLiteral("inputColor"), green, kCIAttributeTypeOpaqueColor)
            .display(QStringLiteral("Chroma Key Color")),
        FilterInput::color(QStringLiteral("inputBackgroundColor"), green, kCIAttributeTypeOpaqueColor)
            .display(QStringLiteral("Background Color")),
    });
}

QVariantMap GSChromaKeyFilter::customAttributes() const
{
    QVariantMap attributes = Filter::customAttributes();
    // The frame is left out of the dictionary just as inputKeys leaves it out, so both name the
    // two colours alone.
    attributes.remove(QLatin1String(kCIInputImageKey));
    attributes.insert(QLatin1String(kCIAttributeFilterDisplayName), QStringLiteral("Chroma Key Filter"));
    return attributes;
}

QStringList GSChromaKeyFilter::inputKeys() const
{
    return {QStringLiteral("inputBackgroundColor"), QStringLiteral("inputColor")};
}

Image GSChromaKeyFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    const Rect extent = input.isNull() ? Rect() : input.extent();
    // A value that does not convert to a colour falls back to the declared default, opaque green.
    auto colour = [this](const char *key) {
        const QVariant v = valueForKey(QString::fromLatin1(key));
        return v.canConvert<Color>() ? v.value<Color>() : Color(0, 1, 0, 1);
    };
    const Image background = Image::imageWithColor(colour("inputBackgroundColor")).imageByCroppingToRect(extent);
    // Looked up once per process: a null result on the first call stays null for every later one.
    static const auto kernel = KernelRegistry::colorKernelWithName(QStringLiteral("GSChromaKeyFilter"));
    if (input.isNull() || !kernel)
        return input;
    const Color key = colour("inputColor");
    const Image out =
        kernel->applyWithExtent(extent, {input, background, Vector::withXYZW(key.r, key.g, key.b, key.a)});
    return out.isNull() ? input : out;
}
