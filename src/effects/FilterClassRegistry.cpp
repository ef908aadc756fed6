/*
 * Puts the effect catalogue into the filter registry: traits first, then the real constructors,
 * then a placeholder for each catalogued name that is still free. One constant table drives it;
 * names, registry names, traits and placeholders are read from it in table order, so one new row
 * reaches them all. Superclass relations are filled in alongside, from pairs supplied by effect
 * groups or, for a catalogued class that has no parent yet, with the platform's base filter. A
 * second table adds traits alone, for classes outside the catalogue. The whole registration can be
 * repeated and runs under one lock.
 */
#include "effects/FilterClassRegistry.h"

#include "model/EffectTraits.h"
#include "model/FilterClass.h"
#include "effects/preview/MixFilter.h"
#include "effects/preview/PlaceholderFilter.h"
#include "effects/preview/RGBParade.h"
#include "effects/preview/SplitPreview.h"

#include "platform/image/FilterRegistry.h"

#include <mutex>

#if __has_include("effects/colour/ColourEffects.h")
#include "effects/colour/ColourEffects.h"
// Defined only when the header above is found at build time; it switches on the matching block in
// registerRealEffects. Without it the group's catalogued names are still registered, as
// placeholders.
#define OMBREL_HAS_COLOUR_EFFECTS 1
#endif
#if __has_include("effects/stylize/StylizeEffects.h")
#include "effects/stylize/StylizeEffects.h"
#define OMBREL_HAS_STYLIZE_EFFECTS 1
#endif
#if __has_include("effects/geometry/GeometryEffects.h")
#include "effects/geometry/GeometryEffects.h"
#define OMBREL_HAS_GEOMETRY_EFFECTS 1
#endif
#if __has_include("effects/layers/LayerEffects.h")
#include "effects/layers/LayerEffects.h"
#define OMBREL_HAS_LAYER_EFFECTS 1
#endif
#if __has_include("effects/objects/DObjectFilter.h")
#include "effects/objects/DObjectFilter.h"
#define OMBREL_HAS_OBJECT_EFFECTS 1
#endif
#if __has_include("effects/text/TextEffects.h")
#include "effects/text/TextEffects.h"
#define OMBREL_HAS_TEXT_EFFECTS 1
#endif
#if __has_include("effects/keying/KeyingEffects.h")
#include "effects/keying/KeyingEffects.h"
#define OMBREL_HAS_KEYING_EFFECTS 1
#endif
#if __has_include("effects/audio/MusicFilter.h")
#include "effects/audio/MusicFilter.h"
#include "effects/audio/OmbrelAudioEQFilter.h"
#include "effects/audio/OmbrelAudioFilter.h"
// One header stands for the group: once MusicFilter.h is found, the other two audio headers are
// included without a test, so the three must be present together.
#define OMBREL_HAS_AUDIO_EFFECTS 1
#endif

namespace {

// Every effect derives from the platform's image filter class; class tests against it are
// true for every effect.
const QString kFilterBaseClass = QStringLiteral("CIFilter");

// Runs before the loop in registerFilterClasses, because the superclass pairs declared here are
// what make that loop's hierarchy test leave those classes alone. It takes no lock itself; its
// caller holds one.
void registerRealEffects()
{
#ifdef OMBREL_HAS_COLOUR_EFFECTS
    registerColourEffects();
    // Each pair is class first, superclass second, the order registerSuperclass takes. Without
    // them the later loop would hang a class that has declared no parent directly under CIFilter,
    // and class tests against the class in between would fail.
    for (const auto &pair : colourEffectSuperclasses())
        FilterClass::registerSuperclass(pair.first, pair.second);
#endif
#ifdef OMBREL_HAS_STYLIZE_EFFECTS
    registerStylizeEffects();
    for (const auto &pair : stylizeEffectSuperclasses())
        FilterClass::registerSuperclass(pair.first, pair.second);
#endif
#ifdef OMBREL_HAS_GEOMETRY_EFFECTS
    // No superclass pairs are read for this group: a catalogued class whose registration declares
    // no parent gets CIFilter from the later loop.
    registerGeometryEffects();
#endif
#ifdef OMBREL_HAS_AUDIO_EFFECTS
    // The audio filters are registered one by one, so another audio class needs its own call here;
    // otherwise its catalogued name falls to a placeholder.
    MusicFilter::registerFilter();
    OmbrelAudioFilter::registerFilter();
    OmbrelAudioEQFilter::registerFilter();
#endif
#ifdef OMBREL_HAS_LAYER_EFFECTS
    registerLayerEffects();
#endif
#ifdef OMBREL_HAS_OBJECT_EFFECTS
    DObjectFilter::registerFilter();
#endif
#ifdef OMBREL_HAS_TEXT_EFFECTS
    registerTextEffects();
#endif
#ifdef OMBREL_HAS_KEYING_EFFECTS
    registerKeyingEffects();
    for (const auto &pair : keyingEffectSuperclasses())
        FilterClass::registerSuperclass(pair.first, pair.second);
#endif
    // These three depend on no build switch, so their names get a real constructor whichever
    // groups are built in.
    MixFilter::registerFilter();
    SplitPreview::registerFilter();
    RGBParade::registerFilter();
}

} // namespace

namespace filterclassregistry {

using T = EffectTraits;
using X = EffectTraits::Export;
using F = EffectTraits::Family;

// An aggregate, so a row can be written in three ways: the name alone, `{T::X}` to set the first
// traits member, or designated members. Designated members must follow their declaration order in
// EffectTraits, or the row does not compile.
struct Entry
{
    // The class name, not the registry name: the shake effect is listed as ShakeFilter, and
    // registeredName supplies the other spelling.
    const char *className;
    // The default serves rows that give just a name, such as HSVFilter; their default traits are
    // registered like the others.
    EffectTraits traits = {};
};

// The catalogue: every class a window registers, in registration order, with its traits,
// what an export switches of it and the family its timeline row is coloured by.
// The classes still to come carry theirs already, so that their placeholders are told
// apart as the classes will be.
const Entry kCatalogue[] = {
    {"HSVFilter"},
    {"HSLFilter"},
    {"LabFilter"},
    {"HueFilter"},
    {"TemperatureAndTintFilter"},
    {"StraightenFilter"},
    {"TiltShiftFilter", {T::TiltShiftBand}},
    {"ToneMappingFilter"},
    {"RGBFilter"},
    {"CCFilter", {T::LookPack | T::CompanionMain}},
    {"CCPKGFilter", {T::LookPack | T::CompanionMain}},
    {"CCCMBFilter", {T::LookPack | T::CompanionMain}},
    {"CCCFPFilter", {T::LookPack | T::CompanionMain}},
    {"BWFilter", {T::LookPack | T::CompanionMain}},
    {"ColorClamp"},
    {"ColorMatrix"},
    {"SpotLight", {.traits = T::UsesFrameSize, .exportSteps = X::InputScaling}},
    {"PerspectiveTransform", {.traits = T::UsesFrameSize, .exportSteps = X::InputScaling}},
    {"OldFilmFilter"},
    {"NightVisionFilter"},
    {"NoiseFilter"},
    {"StretchCrop", {T::SpacedRowNames}},
    {"GammaAdjustFilter"},
    {"BlackWhite", {.family = F::BlackWhite}},
    {"XRays"},
    {"FaceDetector", {T::UsesFaceDetector}},
    {"CompositingFilter", {.traits = T::PlacedOnVideo | T::WritesMediaFile | T::ReopensPicture | T::RowNamesWellFile,
                           .wellPicture = T::WellPicture::BlendImage,
                           .exportSteps = X::Snapshot | X::FullScale,
                           .family = F::Layer}},
    {"AnimationFilter", {.traits = T::TakesMediaTime | T::CarriesMedia | T::ReadsOwnVideo | T::OnVideoPoint |
                                   T::PlacedOnVideo | T::Draws | T::WritesMediaFile | T::WritesTimeRange |
                                   T::WritesPath | T::ReopensTimedMedium | T::Fadeless,
                         .exportSteps = X::Block | X::Snapshot | X::FullScale | X::Reader | X::DrawingContext,
                         .family = F::Blue}},
    {"ChromaKeyVideoFilter", {.traits = T::TakesMediaTime | T::CarriesMedia | T::ReadsOwnVideo | T::OnVideoPoint |
                                        T::PlacedOnVideo | T::Draws | T::WritesMediaFile | T::WritesTimeRange |
                                        T::WritesPath | T::ReopensTimedMedium,
                              .exportSteps = X::Block | X::Snapshot | X::FullScale | X::Reader | X::DrawingContext,
                              .family = F::Green}},
    {"MaskedVariableBlurFilter", {.traits = T::TakesMediaTime | T::OnVideoPoint | T::PlacedOnVideo |
                                            T::WritesMediaFile | T::WritesPath | T::PathLoadedLast | T::ReopensPicture,
                                  .exportSteps = X::Block | X::Snapshot | X::DrawingSize | X::FullScale}},
    {"DepthOfFieldFilter", {.traits = T::PlacedOnVideo, .exportSteps = X::Block | X::Snapshot | X::DrawingSize}},
    {"VignetteEffectFilter", {.traits = T::TakesMediaTime | T::OnVideoPoint | T::PlacedOnVideo | T::WritesPath |
                                        T::PathLoadedLast,
                              .exportSteps = X::Block | X::Snapshot | X::DrawingSize}},
    {"StarShine", {.traits = T::TakesMediaTime | T::OnVideoPoint | T::PlacedOnVideo,
                   .exportSteps = X::Block | X::Snapshot | X::DrawingSize}},
    {"Sunbeams", {.traits = T::TakesMediaTime | T::OnVideoPoint | T::PlacedOnVideo,
                  .exportSteps = X::Block | X::Snapshot | X::DrawingSize}},
    {"LenticularHalo", {.traits = T::TakesMediaTime | T::OnVideoPoint | T::PlacedOnVideo,
                        .exportSteps = X::Block | X::Snapshot | X::DrawingSize}},
    {"ZoomBlurFilter", {.traits = T::PlacedOnVideo, .exportSteps = X::Block | X::Snapshot | X::DrawingSize}},
    {"DistortionFilter", {.traits = T::TakesMediaTime | T::OnVideoPoint | T::PlacedOnVideo | T::WritesMediaFile |
                                    T::WritesPath | T::PathLoadedLast | T::ReopensPicture,
                          .exportSteps = X::Block | X::Snapshot | X::DrawingSize}},
    {"TextFilter", {.traits = T::TakesMediaTime | T::OnVideoPoint | T::PlacedOnVideo | T::Draws | T::WritesText |
                              T::WritesPath | T::Fadeless,
                    .exportSteps = X::Block | X::Snapshot | X::FullScale | X::DrawingContext,
                    .family = F::Text}},
    {"MusicFilter", {.traits = T::TakesMediaTime | T::CarriesMedia | T::WritesMediaFile | T::WritesTimeRange |
                               T::ReopensTimedMedium | T::Fadeless | T::SpeedOfOwnMedium | T::RowIgnoresWell,
                     .exportSteps = X::Snapshot | X::RenderedSound,
                     .family = F::Red}},
    {"OmbrelAudioFilter", {.traits = T::TakesMediaTime | T::Soundtrack | T::CarriesMedia | T::Fadeless,
                           .exportSteps = X::Snapshot}},
    {"OmbrelAudioEQFilter", {.traits = T::TakesMediaTime | T::Soundtrack | T::CarriesMedia | T::Fadeless,
                             .exportSteps = X::Snapshot,
                             .family = F::Equaliser}},
    {"MixFilter"},
    {"ReflectionFilter"},
    {"ShakeFilter", {T::TakesSeconds}},
    {"LineScreenFilter"},
    {"CrystallizeFilter"},
    {"PixellateFilter"},
    {"GaussianBlurFilter"},
    {"AffineTransformFilter", {.traits = T::PlacedOnVideo, .exportSteps = X::Block | X::Snapshot | X::DrawingSize}},
    {"PerspectiveCorrection", {.traits = T::UsesFrameSize, .exportSteps = X::InputScaling}},
    {"Kaleidoscope"},
    {"OpTile"},
    {"MotionBlur", {T::TakesSeconds}},
    {"MoveAroundFilter", {T::TakesSeconds}},
    {"ZoomPointFilter", {T::TakesSeconds}},
    {"LevelSaturation"},
    {"LevelExposure"},
    {"SplitPreview"},
    {"AutoAdjustFilter"},
    {"DotScreenFilter"},
    {"PointillizeFilter"},
    {"SourceOver"},
    {"GloomFilter"},
    {"BloomFilter"},
    {"HighlightShadowRed", {.family = F::Red}},
    {"HighlightShadowGreen", {.family = F::Green}},
    {"HighlightShadowBlue", {.family = F::Blue}},
    {"LightFilter", {T::TakesSeconds}},
    {"CMYKFilter"},
    {"OBFilter", {T::LookPack | T::CompanionMain}},
    {"LUTFilter", {.traits = T::WritesMediaFile | T::ReopensPicture | T::RowNamesWellFile, .family = F::Layer}},
    {"TinyPlanet"},
    {"RGBShiftFilter", {T::TakesSeconds}},
    {"OmbrelCrop"},
    {"ColorPolynomial"},
    {"BlendFilter", {.traits = T::SeesOriginalFrame | T::PlacedOnVideo | T::WritesMediaFile | T::ReopensPicture |
                               T::RowNamesWellFile,
                     .wellPicture = T::WellPicture::MaskImage,
                     .exportSteps = X::Snapshot | X::FullScale,
                     .family = F::Layer}},
    {"ColorSubFilter"},
    {"SelectiveCorrection"},
    {"HSLSwap"},
    {"RGBParade"},
    {"MaskFilter", {.traits = T::TakesMediaTime | T::SeesOriginalFrame | T::PlacedOnVideo | T::WritesMediaFile |
                              T::WritesPath | T::WritesMask | T::PathLoadedLast | T::ReopensPicture |
                              T::RowNamesWellFile | T::KeepsEmptiedWell,
                    .wellPicture = T::WellPicture::MaskImage,
                    .exportSteps = X::Block | X::Snapshot | X::FullScale,
                    .family = F::Layer}},
    {"SoftNoiseFilter"},
    {"CCNWFilter", {T::LookPack | T::CompanionMain}},
    {"LineOverlay"},
    {"PopArtFilter"},
    {"HVLineFilter"},
    {"GaussianGradient"},
    {"DObjectFilter", {.traits = T::TakesSeconds | T::PlacedOnVideo | T::WritesMediaFile | T::ReopensPicture |
                                 T::RowNamesWellFile,
                       .wellPicture = T::WellPicture::Scene,
                       .exportSteps = X::Snapshot | X::FullScale | X::Scene,
                       .family = F::Layer}},
};

// Classes made outside the registry (the tone curves, made through their panels), a class
// created only from a chosen image, and built-ins whose panel needs more than their inputs
// or names their rows otherwise.
const Entry kOtherClasses[] = {
    {"ChromaKeyImageFilter", {T::WritesMediaFile | T::ReopensPicture}},
    {"ToneCurveFilter", {T::CompanionMain}},
    {"ToneCurveChannelRed", {.traits = T::CompanionMain, .family = F::Red}},
    {"ToneCurveChannelGreen", {.traits = T::CompanionMain, .family = F::Green}},
    {"ToneCurveChannelBlue", {.traits = T::CompanionMain, .family = F::Blue}},
    // Its panel lists the replacement colours before the colours they replace.
    {"CISpotColor", {{}, EffectTraits::InputOrder::Reversed}},
    {"CIHighlightShadowAdjust", {T::SpacedRowNames}},
};

} // namespace filterclassregistry

// The reference stays valid until static destruction. The order of this list is also the order of
// registeredNames, of placeholderNames and of the placeholder loop.
const QStringList &FilterClassRegistry::classNames()
{
    // Built once by the first caller; the language makes concurrent first calls wait, so readers
    // need no lock.
    static const QStringList names = [] {
        QStringList list;
        for (const filterclassregistry::Entry &entry : filterclassregistry::kCatalogue)
            list.append(QString::fromLatin1(entry.className));
        return list;
    }();
    return names;
}

// Compares exactly, case included, and returns a name outside the catalogue unchanged.
// "ShakerFilter" also comes back as it is, so mapping a name twice does no harm.
QString FilterClassRegistry::registeredName(const QString &className)
{
    // Another renamed class needs just another case here: the registration loop and
    // registerEffectTraits both compare the result with the class name and link the two spellings
    // when they differ.
    if (className == QLatin1String("ShakeFilter"))
        return QStringLiteral("ShakerFilter");
    return className;
}

// Entry i is the registry name of entry i of classNames, so "ShakerFilter" stands where
// "ShakeFilter" does there.
QStringList FilterClassRegistry::registeredNames()
{
    QStringList names;
    for (const QString &className : classNames())
        names.append(registeredName(className));
    return names;
}

void FilterClassRegistry::registerFilterClasses()
{
    // The registry keeps the first constructor registered under a name, so the real
    // effects go first and a placeholder only fills a name still free. Later windows
    // repeat all of it; the registry answers those calls without change.
    static std::mutex mutex;
    // Held to the end, so that two windows loading at once cannot interleave the hierarchy test
    // below with the relation registered after it.
    std::lock_guard lock(mutex);
    // Traits go in before the constructors, so an effect registered below already has its traits
    // when its name becomes available.
    registerEffectTraits();
    registerRealEffects();
    // For ShakeFilter with no parent declared, the placeholder is offered as "ShakerFilter", that
    // name gets ShakeFilter as its parent, and ShakeFilter, alone in its hierarchy, gets CIFilter.
    // On a later run its hierarchy is longer than one, so the last step is skipped.
    for (const QString &className : classNames()) {
        const QString name = registeredName(className);
        // Called for names with a real effect too; the loop makes no test of its own and leaves it
        // to the registry whether the name is free.
        PlaceholderFilter::registerFilter(name);
        // `ShakeFilter` is created as "ShakerFilter": class tests that name the class must
        // still find it.
        if (name != className)
            FilterClass::registerSuperclass(name, className);
        // A superclass the effect declared itself stays; otherwise it is a plain filter.
        if (FilterClass::classHierarchy(className).size() == 1)
            FilterClass::registerSuperclass(className, kFilterBaseClass);
    }
}

// Takes the registry name, so the shake effect is asked for as "ShakerFilter". The mark is an
// attribute of the registered entry; attributes without it convert to false, which counts as not a
// placeholder.
bool FilterClassRegistry::isPlaceholderName(const QString &name)
{
    return FilterRegistry::classAttributes(name).value(QLatin1String(kOmbrelPlaceholderAttribute)).toBool();
}

// Asks the registry anew on each call, so the result follows what has been registered by then.
QStringList FilterClassRegistry::placeholderNames()
{
    QStringList names;
    for (const QString &name : registeredNames()) {
        if (isPlaceholderName(name))
            names.append(name);
    }
    return names;
}

// Walks both tables, whereas the constructor loop reads the catalogue alone. It registers no
// constructor and no superclass relation, so it can run where traits are needed before the effects
// are registered.
void FilterClassRegistry::registerEffectTraits()
{
    for (const filterclassregistry::Entry &entry : filterclassregistry::kCatalogue) {
        const QString className = QString::fromLatin1(entry.className);
        EffectTraits::registerClass(className, entry.traits);
        // The shake effect's registered name answers as its class even before the superclass
        // relation between the two names is registered.
        if (registeredName(className) != className)
            EffectTraits::registerClass(registeredName(className), entry.traits);
    }
    // These names do not pass through registeredName, as none of them is renamed, and being
    // outside the catalogue they get no placeholder.
    for (const filterclassregistry::Entry &entry : filterclassregistry::kOtherClasses)
        EffectTraits::registerClass(QString::fromLatin1(entry.className), entry.traits);
}

#undef OMBREL_HAS_STYLIZE_EFFECTS
#undef OMBREL_HAS_GEOMETRY_EFFECTS
#undef OMBREL_HAS_KEYING_EFFECTS
#undef OMBREL_HAS_AUDIO_EFFECTS
