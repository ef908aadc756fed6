/*
 * Registers the stylize effects and holds the helpers they share for describing inputs and running
 * built-in filters. registerStylizeEffects calls each effect's registration function, and
 * RGBShiftFilter, SpotLight and the platform wrappers go on from there through registerClass to
 * the platform's filter registry. The table of superclasses is a separate list of names, so a new
 * effect has to be entered in both places. The helpers run and composite create a filter for each
 * call, so no input set in one call carries over to the next.
 */
#include "effects/stylize/StylizeEffects.h"

#include <mutex>

#include "effects/stylize/ComposedLookFilter.h"
#include "effects/stylize/DepthOfFieldFilter.h"
#include "effects/stylize/DistortionFilter.h"
#include "effects/stylize/GrainFilter.h"
#include "effects/stylize/HVLineFilter.h"
#include "effects/stylize/LightFilter.h"
#include "effects/stylize/LightGeneratorFilter.h"
#include "effects/stylize/MaskedVariableBlurFilter.h"
#include "effects/stylize/MotionBlur.h"
#include "effects/stylize/PlatformWrapperFilter.h"
#include "effects/stylize/RGBShiftFilter.h"
#include "effects/stylize/SpotLight.h"
#include "effects/stylize/TiltShiftFilter.h"
#include "effects/stylize/VignetteEffectFilter.h"
#include "platform/foundation/SinglePrecision.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/Image.h"

void registerStylizeEffects()
{
    // Repeated calls register nothing twice, and a thread that arrives during the first call waits
    // until registration has finished.
    static std::once_flag once;
    std::call_once(once, [] {
        // Families whose members differ only by constants register their table's rows.
        LightGeneratorFilter::registerGenerators();
        DepthOfFieldFilter::registerFilter();
        TiltShiftFilter::registerFilter();
        SpotLight::registerFilter();
        LightFilter::registerFilter();
        MotionBlur::registerFilter();
        RGBShiftFilter::registerFilter();
        GrainFilter::registerGrains();
        PlatformWrapperFilter::registerWrappers();
        ComposedLookFilter::registerLooks();
        HVLineFilter::registerFilter();
        VignetteEffectFilter::registerFilter();
        DistortionFilter::registerFilter();
        MaskedVariableBlurFilter::registerFilter();
    });
}

QList<QPair<QString, QString>> stylizeEffectSuperclasses()
{
    // Every effect class derives from the platform's image filter directly.
    const QString base = QStringLiteral("CIFilter");
    QList<QPair<QString, QString>> pairs;
    // The names are typed out and have to match the registered class names. The nine from
    // "PointillizeFilter" to "PixellateFilter" repeat the rows of
    // PlatformWrapperFilter::members(), so renaming a row means changing it here as well.
    for (const char *name :
         {"Sunbeams", "LenticularHalo", "StarShine", "DepthOfFieldFilter", "TiltShiftFilter", "SpotLight", "LightFilter",
          "MotionBlur", "RGBShiftFilter", "NoiseFilter", "NightVisionFilter", "OldFilmFilter", "SoftNoiseFilter",
          "PointillizeFilter", "Kaleidoscope", "GloomFilter", "BloomFilter", "CrystallizeFilter", "OpTile",
          "DotScreenFilter", "GaussianBlurFilter", "PixellateFilter", "LineScreenFilter", "XRays", "PopArtFilter",
          "LineOverlay", "GaussianGradient", "HVLineFilter", "VignetteEffectFilter", "DistortionFilter",
          "MaskedVariableBlurFilter"})
        pairs.append({QString::fromLatin1(name), base});
    return pairs;
}

namespace StylizeEffects {

void registerClass(const QString &className, const QString &displayName,
                   std::function<std::unique_ptr<Filter>()> constructor)
{
    // The display name stored here is independent of the one an effect's customAttributes returns,
    // so changing a name may need both. The three categories are the same for each class
    // registered through this function.
    FilterRegistry::registerFilterName(
        className, std::move(constructor),
        {{kCIAttributeFilterDisplayName, displayName},
         {kCIAttributeFilterCategories,
          QStringList{kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage}}});
}

FilterInput number(const char *key, const char *displayName, double minimum, double maximum, double sliderMinimum,
                   double sliderMaximum, double value, const char *type)
{
    // A null type means a plain scalar. Keys are read as Latin-1, but labels as UTF-8, so a label
    // may contain other characters.
    return FilterInput::number(QString::fromLatin1(key), value,
                               type ? QString::fromLatin1(type) : QString::fromLatin1(kCIAttributeTypeScalar))
        .range(minimum, maximum)
        .slider(sliderMinimum, sliderMaximum)
        .display(QString::fromUtf8(displayName));
}

FilterInput singleNumber(const char *key, const char *displayName, double minimum, double maximum,
                         double sliderMinimum, double sliderMaximum, double value, const char *type)
{
    // The bounds are rounded along with the value so that they stay comparable. 0.1 becomes about
    // 0.1000000015 in single precision; used as a default against an unrounded maximum of 0.1, it
    // would lie just outside its own range.
    return number(key, displayName, roundedToSingle(minimum), roundedToSingle(maximum), roundedToSingle(sliderMinimum),
                  roundedToSingle(sliderMaximum), roundedToSingle(value), type);
}

FilterInput opaqueColour(const char *key, const char *displayName, double r, double g, double b)
{
    // Alpha is fixed at 1, in keeping with the opaque colour type.
    return FilterInput::color(QString::fromLatin1(key), QVariant::fromValue(Color(r, g, b, 1)),
                              kCIAttributeTypeOpaqueColor)
        .display(QString::fromUtf8(displayName));
}

FilterInput inputFromAttributes(const QString &key, const QVariantMap &attributes)
{
    FilterInput in;
    in.key = key;
    // Works on a copy from which each recognised entry is taken out, so that the remainder can
    // become the extra attributes. An absent entry yields an invalid variant or an empty string,
    // and an empty dictionary therefore gives an input with little more than its key.
    QVariantMap rest = attributes;
    in.className = rest.take(QLatin1String(kCIAttributeClass)).toString();
    in.type = rest.take(QLatin1String(kCIAttributeType)).toString();
    in.defaultValue = rest.take(QLatin1String(kCIAttributeDefault));
    in.minimum = rest.take(QLatin1String(kCIAttributeMin));
    in.maximum = rest.take(QLatin1String(kCIAttributeMax));
    in.sliderMinimum = rest.take(QLatin1String(kCIAttributeSliderMin));
    in.sliderMaximum = rest.take(QLatin1String(kCIAttributeSliderMax));
    in.identityValue = rest.take(QLatin1String(kCIAttributeIdentity));
    in.displayName = rest.take(QLatin1String(kCIAttributeDisplayName)).toString();
    // Dropped because it would otherwise be left over and end up among the extra attributes.
    rest.remove(QLatin1String(kCIAttributeName));
    in.extra = rest;
    return in;
}

QVariantMap builtinAttributes(const QString &name)
{
    // An instance is created just to read its description. An unknown name gives an empty map, to
    // which callers can still add their own entries.
    const std::unique_ptr<Filter> builtin = Filter::filterWithName(name);
    return builtin ? builtin->attributes() : QVariantMap();
}

Image run(const QString &name, const QVariantMap &values, const Image &image, bool reset)
{
    const std::unique_ptr<Filter> filter = Filter::filterWithName(name);
    if (!filter)
        return {};
    // Defaults have to come before the caller's values, or they would overwrite them.
    if (reset)
        filter->setDefaults();
    // An image placed in this map under the input image key stays in effect when the image
    // argument is null; otherwise the argument replaces it below.
    for (auto it = values.begin(); it != values.end(); ++it)
        filter->setValue(it.key(), it.value());
    // Generators take no image.
    if (image.isNull())
        return filter->outputImage();
    filter->setValue(QLatin1String(kCIInputImageKey), QVariant::fromValue(image));
    // The output is taken while the image is still set, and only then is the image released from
    // the filter.
    const Image out = filter->outputImage();
    filter->setValue(QLatin1String(kCIInputImageKey), QVariant());
    return out;
}

Image composite(const QString &name, const Image &image, const Image &background, bool reset)
{
    const std::unique_ptr<Filter> filter = Filter::filterWithName(name);
    if (!filter)
        return {};
    if (reset)
        filter->setDefaults();
    // Both images are set as they come; unlike run, this has no separate path for a null image.
    filter->setValue(QLatin1String(kCIInputImageKey), QVariant::fromValue(image));
    filter->setValue(QLatin1String(kCIInputBackgroundImageKey), QVariant::fromValue(background));
    const Image out = filter->outputImage();
    filter->setValue(QLatin1String(kCIInputImageKey), QVariant());
    filter->setValue(QLatin1String(kCIInputBackgroundImageKey), QVariant());
    return out;
}

Image over(const Image &image, const Image &background)
{
    // The first argument lies on top, so the background shows where that image is transparent.
    // Swapping the two would hide the image behind an opaque background.
    return composite(QStringLiteral("CISourceOverCompositing"), image, background);
}

} // namespace StylizeEffects
