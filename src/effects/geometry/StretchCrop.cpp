/*
 * Wraps CIStretchCrop so that its target size is given as two fractions of the frame instead of in
 * pixels. The built-in also supplies the defaults and ranges of the crop and centre-stretch
 * amounts, and most of the attribute dictionary. Rendering turns the fractions into a pixel size,
 * runs the built-in and centres the result over black.
 */
#include "effects/geometry/StretchCrop.h"

#include "effects/geometry/GeometryEffects.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

namespace stretchcrop {
namespace {

const QString kBuiltin = QStringLiteral("CIStretchCrop");

// The built-in's two amounts as it declares them.
FilterInput builtinAmount(const char *key)
{
    // The limits are read from a temporary instance. If it cannot be created, or declares no
    // default, the default is 0.25, and any limit it does not give is passed on as an invalid
    // value.
    const std::unique_ptr<Filter> builtin = Filter::filterWithName(kBuiltin);
    const QString name = QString::fromLatin1(key);
    const QVariantMap a = builtin ? builtin->attributes().value(name).toMap() : QVariantMap();
    return FilterInput::number(name, a.value(QLatin1String(kCIAttributeDefault), 0.25).toDouble())
        .range(a.value(QLatin1String(kCIAttributeMin)), a.value(QLatin1String(kCIAttributeMax)))
        .slider(a.value(QLatin1String(kCIAttributeSliderMin)), a.value(QLatin1String(kCIAttributeSliderMax)));
}

} // namespace
} // namespace stretchcrop

StretchCrop::StretchCrop()
    : GeometryFilter(QStringLiteral("StretchCrop"), QStringLiteral("Stretch & Crop"),
                     {QStringLiteral("inputCenterStretchAmount"), QStringLiteral("inputCropAmount"),
                      QStringLiteral("inputSizeY"), QStringLiteral("inputSizeX")},
                     {GeometryEffects::number("inputSizeX", "X Size (%)", 0.1, 1.0, 1.0, kCIAttributeTypeScalar, true),
                      GeometryEffects::number("inputSizeY", "Y Size (%)", 0.1, 1.0, 1.0, kCIAttributeTypeScalar, true),
                      stretchcrop::builtinAmount("inputCropAmount"), stretchcrop::builtinAmount("inputCenterStretchAmount")})
{
}

QVariantMap StretchCrop::customAttributes() const
{
    const std::unique_ptr<Filter> builtin = Filter::filterWithName(stretchcrop::kBuiltin);
    QVariantMap attributes = builtin ? builtin->attributes() : QVariantMap();
    // The target size is worked out from the two fractions on each render, so it is not offered as
    // an input of its own.
    attributes.remove(QStringLiteral("inputSize"));
    attributes.insert(kCIAttributeFilterName, name());
    attributes.insert(kCIAttributeFilterDisplayName, QStringLiteral("Stretch & Crop"));
    // The built-in does not know these two inputs, so their entries come from the base class,
    // which builds them from this effect's own declarations.
    for (const char *key : {"inputSizeX", "inputSizeY"})
        attributes.insert(QLatin1String(key), GeometryFilter::customAttributes().value(QLatin1String(key)));
    return attributes;
}

Image StretchCrop::outputImage() const
{
    const Image frame = input();
    if (frame.isNull())
        return {};
    const Rect i = frame.extent();
    // For a 1920 × 1080 frame, an X size of 0.5 and a Y size of 1 ask for 960 × 1080, which leaves
    // 480 pixels of black on either side once centred.
    const Image fitted = GeometryEffects::run(
        stretchcrop::kBuiltin,
        {{QStringLiteral("inputSize"),
          QVariant::fromValue(Vector{numberOrDefault(QStringLiteral("inputSizeX")) * i.width,
                                     numberOrDefault(QStringLiteral("inputSizeY")) * i.height})},
         {QStringLiteral("inputCropAmount"), numberOrDefault(QStringLiteral("inputCropAmount"))},
         {QStringLiteral("inputCenterStretchAmount"), numberOrDefault(QStringLiteral("inputCenterStretchAmount"))}},
        frame);
    return GeometryEffects::centredOver(fitted, i, Color(0, 0, 0, 1));
}
