/*
 * Hands a spot light's inputs to the built-in filter and lays the result over black. The
 * constructor, inputKeys and customAttributes all read the built-in's own description, so the
 * declared inputs follow what it publishes. The two sizing methods rewrite the stored points in
 * place: setupInputForSize gives them positions in pixels, and updateInputForScaling multiplies
 * whatever positions are stored.
 */
#include "effects/stylize/SpotLight.h"

#include "effects/stylize/StylizeEffects.h"
#include "platform/image/Color.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

namespace spotlight {
namespace {

const QString kBuiltin = QStringLiteral("CISpotLight");
const QString kPosition = QStringLiteral("inputLightPosition");
const QString kPointsAt = QStringLiteral("inputLightPointsAt");

// A vector input that is not set reads as the origin.
Vector pointOf(const Filter &f, const QString &key)
{
    const QVariant v = f.valueForKey(key);
    return v.userType() == qMetaTypeId<Vector>() ? v.value<Vector>() : Vector{0, 0, 0};
}

} // namespace
} // namespace spotlight

SpotLight::SpotLight()
{
    setName(QStringLiteral("SpotLight"));
    // If the built-in is unavailable, the key list is empty and no input is declared.
    const QVariantMap attributes = customAttributes();
    for (const QString &key : inputKeys())
        declareInput(StylizeEffects::inputFromAttributes(key, attributes.value(key).toMap()));
}

void SpotLight::registerFilter()
{
    StylizeEffects::registerClass(QStringLiteral("SpotLight"), QStringLiteral("Spot Light"),
                                  [] { return std::make_unique<SpotLight>(); });
}

QStringList SpotLight::inputKeys() const
{
    const std::unique_ptr<Filter> builtin = Filter::filterWithName(spotlight::kBuiltin);
    return builtin ? builtin->inputKeys() : QStringList();
}

QVariantMap SpotLight::customAttributes() const
{
    QVariantMap attributes = StylizeEffects::builtinAttributes(spotlight::kBuiltin);
    // Only the name is replaced here; any display name in this dictionary stays the built-in's,
    // while the registry gets "Spot Light".
    attributes.insert(kCIAttributeFilterName, QStringLiteral("SpotLight"));
    return attributes;
}

void SpotLight::setupInputForSize(const Size &size)
{
    const Vector light = spotlight::pointOf(*this, spotlight::kPosition);
    const Vector target = spotlight::pointOf(*this, spotlight::kPointsAt);
    // Earlier x and y are discarded. For 1920 × 1080 the light goes to (1920, 1080) and the target
    // to (960, 540).
    setValue(spotlight::kPosition, QVariant::fromValue(Vector{size.width, size.height, light.z()}));
    setValue(spotlight::kPointsAt, QVariant::fromValue(Vector{size.width * 0.5, size.height * 0.5, target.z()}));
}

void SpotLight::updateInputForScaling(double factor)
{
    // Factors accumulate because the result is stored: 0.5 followed by 2 restores the positions,
    // while a factor of 0 would lose them.
    for (const QString &key : {spotlight::kPosition, spotlight::kPointsAt}) {
        const Vector p = spotlight::pointOf(*this, key);
        setValue(key, QVariant::fromValue(Vector{p.x() * factor, p.y() * factor, p.z()}));
    }
}

Image SpotLight::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    if (input.isNull())
        return {};
    QVariantMap values;
    // The image is left out of the map because run takes it separately and clears it from the
    // filter afterwards.
    for (const char *key : {"inputLightPosition", "inputLightPointsAt", "inputBrightness", "inputConcentration", "inputColor"})
        values.insert(QLatin1String(key), valueForKey(QLatin1String(key)));
    const Image lit = StylizeEffects::run(spotlight::kBuiltin, values, input);
    // A plain colour image has no bounds, so the crop is what gives the result the frame's size.
    return StylizeEffects::over(lit, Image::imageWithColor(Color(0, 0, 0, 1))).imageByCroppingToRect(input.extent());
}
