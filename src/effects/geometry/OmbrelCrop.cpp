/*
 * Cuts a full-width band out of the frame with CIStretchCrop and lays it centred over the chosen
 * colour, which forms the bars.
 */
#include "effects/geometry/OmbrelCrop.h"

#include "effects/geometry/GeometryEffects.h"
#include "platform/image/Vector.h"

OmbrelCrop::OmbrelCrop()
    : GeometryFilter(QStringLiteral("OmbrelCrop"), QStringLiteral("Ombrel Crop"),
                     {QStringLiteral("inputColor"), QStringLiteral("inputCropSize")},
                     {GeometryEffects::number("inputCropSize", "Crop size", 0.1, 1.0, 1.0),
                      GeometryEffects::opaqueBlack("inputColor", "Color")})
{
}

Image OmbrelCrop::outputImage() const
{
    const Image frame = input();
    if (frame.isNull())
        return {};
    // On a 1920 × 1080 frame a crop size of 0.5 asks for a 1920 × 540 band, which leaves 270
    // pixels of colour above and below it.
    const Rect i = frame.extent();
    // Crop only, no stretch: the band keeps its pixels.
    const Image band = GeometryEffects::run(
        QStringLiteral("CIStretchCrop"),
        {{QStringLiteral("inputSize"),
          QVariant::fromValue(Vector{i.width, numberOrDefault(QStringLiteral("inputCropSize")) * i.height})},
         {QStringLiteral("inputCropAmount"), 1.0},
         {QStringLiteral("inputCenterStretchAmount"), 0.0}},
        frame);
    // A value that holds no Color falls back to opaque black.
    const QVariant colour = valueForKey(QStringLiteral("inputColor"));
    return GeometryEffects::centredOver(
        band, i, colour.userType() == qMetaTypeId<Color>() ? colour.value<Color>() : Color(0, 0, 0, 1));
}
