#include "effects/FilterClassRegistry.h"

#include "model/FilterClass.h"
#include "effects/preview/MixFilter.h"
#include "effects/preview/PlaceholderFilter.h"
#include "effects/preview/RGBParade.h"
#include "effects/preview/SplitPreview.h"

#include "platform/image/FilterRegistry.h"

#include <mutex>

#if __has_include("effects/colour/ColourEffects.h")
#include "effects/colour/ColourEffects.h"
#define OMBREL_HAS_COLOUR_EFFECTS 1
#endif

namespace {

// Every effect derives from the platform's image filter class; class tests against it are
// true for every effect.
const QString kFilterBaseClass = QStringLiteral("CIFilter");

void registerRealEffects()
{
#ifdef OMBREL_HAS_COLOUR_EFFECTS
    registerColourEffects();
    for (const auto &pair : colourEffectSuperclasses())
        FilterClass::registerSuperclass(pair.first, pair.second);
#endif
    MixFilter::registerFilter();
    SplitPreview::registerFilter();
    RGBParade::registerFilter();
}

} // namespace

const QStringList &FilterClassRegistry::classNames()
{
    static const QStringList names{
        QStringLiteral("HSVFilter"),            QStringLiteral("HSLFilter"),
        QStringLiteral("LabFilter"),            QStringLiteral("HueFilter"),
        QStringLiteral("TemperatureAndTintFilter"), QStringLiteral("StraightenFilter"),
        QStringLiteral("TiltShiftFilter"),      QStringLiteral("ToneMappingFilter"),
        QStringLiteral("RGBFilter"),            QStringLiteral("CCFilter"),
        QStringLiteral("CCPKGFilter"),          QStringLiteral("CCCMBFilter"),
        QStringLiteral("CCCFPFilter"),          QStringLiteral("BWFilter"),
        QStringLiteral("ColorClamp"),           QStringLiteral("ColorMatrix"),
        QStringLiteral("SpotLight"),            QStringLiteral("PerspectiveTransform"),
        QStringLiteral("OldFilmFilter"),        QStringLiteral("NightVisionFilter"),
        QStringLiteral("NoiseFilter"),          QStringLiteral("StretchCrop"),
        QStringLiteral("GammaAdjustFilter"),    QStringLiteral("BlackWhite"),
        QStringLiteral("XRays"),                QStringLiteral("FaceDetector"),
        QStringLiteral("CompositingFilter"),    QStringLiteral("AnimationFilter"),
        QStringLiteral("ChromaKeyVideoFilter"), QStringLiteral("MaskedVariableBlurFilter"),
        QStringLiteral("DepthOfFieldFilter"),   QStringLiteral("VignetteEffectFilter"),
        QStringLiteral("StarShine"),            QStringLiteral("Sunbeams"),
        QStringLiteral("LenticularHalo"),       QStringLiteral("ZoomBlurFilter"),
        QStringLiteral("DistortionFilter"),     QStringLiteral("TextFilter"),
        QStringLiteral("MusicFilter"),          QStringLiteral("OmbrelAudioFilter"),
        QStringLiteral("OmbrelAudioEQFilter"),  QStringLiteral("MixFilter"),
        QStringLiteral("ReflectionFilter"),     QStringLiteral("ShakeFilter"),
        QStringLiteral("LineScreenFilter"),     QStringLiteral("CrystallizeFilter"),
        QStringLiteral("PixellateFilter"),      QStringLiteral("GaussianBlurFilter"),
        QStringLiteral("AffineTransformFilter"), QStringLiteral("PerspectiveCorrection"),
        QStringLiteral("Kaleidoscope"),         QStringLiteral("OpTile"),
        QStringLiteral("MotionBlur"),           QStringLiteral("MoveAroundFilter"),
        QStringLiteral("ZoomPointFilter"),      QStringLiteral("LevelSaturation"),
        QStringLiteral("LevelExposure"),        QStringLiteral("SplitPreview"),
        QStringLiteral("AutoAdjustFilter"),     QStringLiteral("DotScreenFilter"),
        QStringLiteral("PointillizeFilter"),    QStringLiteral("SourceOver"),
        QStringLiteral("GloomFilter"),          QStringLiteral("BloomFilter"),
        QStringLiteral("HighlightShadowRed"),   QStringLiteral("HighlightShadowGreen"),
        QStringLiteral("HighlightShadowBlue"),  QStringLiteral("LightFilter"),
        QStringLiteral("CMYKFilter"),           QStringLiteral("OBFilter"),
        QStringLiteral("LUTFilter"),            QStringLiteral("TinyPlanet"),
        QStringLiteral("RGBShiftFilter"),       QStringLiteral("OmbrelCrop"),
        QStringLiteral("ColorPolynomial"),      QStringLiteral("BlendFilter"),
        QStringLiteral("ColorSubFilter"),       QStringLiteral("SelectiveCorrection"),
        QStringLiteral("HSLSwap"),              QStringLiteral("RGBParade"),
        QStringLiteral("MaskFilter"),           QStringLiteral("SoftNoiseFilter"),
        QStringLiteral("CCNWFilter"),           QStringLiteral("LineOverlay"),
        QStringLiteral("PopArtFilter"),         QStringLiteral("HVLineFilter"),
        QStringLiteral("GaussianGradient"),     QStringLiteral("DObjectFilter"),
    };
    return names;
}

QString FilterClassRegistry::registeredName(const QString &className)
{
    if (className == QLatin1String("ShakeFilter"))
        return QStringLiteral("ShakerFilter");
    return className;
}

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
    std::lock_guard lock(mutex);
    registerRealEffects();
    for (const QString &className : classNames()) {
        const QString name = registeredName(className);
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

bool FilterClassRegistry::isPlaceholderName(const QString &name)
{
    return FilterRegistry::classAttributes(name).value(QLatin1String(kOmbrelPlaceholderAttribute)).toBool();
}

QStringList FilterClassRegistry::placeholderNames()
{
    QStringList names;
    for (const QString &name : registeredNames()) {
        if (isPlaceholderName(name))
            names.append(name);
    }
    return names;
}
