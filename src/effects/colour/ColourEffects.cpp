/*
 * Registers the colour effects with the filter registry and holds the input builders they share.
 * registerColourEffects() sets up the kernels and then calls each class or family to register
 * itself, which for the wrapper classes ends in registerColourEffectClass(). colourEffectNumber()
 * also builds the sliders of BuiltinWrapperFilter.
 */
#include "effects/colour/ColourEffects.h"

#include "effects/colour/AutoAdjustFilter.h"
#include "effects/colour/BlackWhite.h"
#include "effects/colour/CCCFPFilter.h"
#include "effects/colour/ColorClamp.h"
#include "effects/colour/ColorMatrix.h"
#include "effects/colour/ColorPolynomial.h"
#include "effects/colour/ColorSubFilter.h"
#include "effects/colour/GammaAdjustFilter.h"
#include "effects/colour/HSLSwap.h"
#include "effects/colour/HueFilter.h"
#include "effects/colour/HueStageFilter.h"
#include "effects/colour/LUTFilter.h"
#include "effects/colour/LevelAdjusterFilter.h"
#include "effects/colour/LookPackFilter.h"
#include "effects/colour/RGBFilter.h"
#include "effects/colour/SelectiveCorrection.h"
#include "effects/colour/TemperatureAndTintFilter.h"
#include "effects/colour/ToneCurveClasses.h"
#include "effects/colour/ToneMappingFilter.h"

#include "platform/image/ColourEffectKernels.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterRegistry.h"

#include <mutex>

void registerColourEffects()
{
    static std::once_flag once;
    // The first call runs the list, and calls made meanwhile from other threads wait until it has
    // finished. Later calls do nothing, so this can be called wherever the effects are needed.
    std::call_once(once, [] {
        // Kernels go first, so no class below is registered before them.
        registerColourEffectKernels();
        // Classes that differ only by constants are rows of their family's table.
        HueStageFilter::registerAdjusters();
        KernelAdjusterFilter::registerAdjusters();
        LevelAdjusterFilter::registerAdjusters();
        LookPackFilter::registerPacks();
        registerToneCurveCompanions();
        HueFilter::registerFilter();
        TemperatureAndTintFilter::registerFilter();
        ToneMappingFilter::registerFilter();
        RGBFilter::registerFilter();
        CCCFPFilter::registerFilter();
        ColorClamp::registerFilter();
        ColorMatrix::registerFilter();
        GammaAdjustFilter::registerFilter();
        BlackWhite::registerFilter();
        AutoAdjustFilter::registerFilter();
        LUTFilter::registerFilter();
        ColorPolynomial::registerFilter();
        ColorSubFilter::registerFilter();
        SelectiveCorrection::registerFilter();
        HSLSwap::registerFilter();
    });
}

// Files each class under the same three categories. What goes to the registry is a function that
// makes the filter, not an instance, so registering builds no filter here.
void registerColourEffectClass(const QString &className, const QString &displayName,
                               std::function<std::unique_ptr<Filter>()> constructor)
{
    FilterRegistry::registerFilterName(
        className, std::move(constructor),
        {{kCIAttributeFilterDisplayName, displayName},
         {kCIAttributeFilterCategories,
          QStringList{kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage}}});
}

// The range starts at 0.1, so the slider doesn't offer 0. The default of 1.0 is both the top of
// the range and the identity.
FilterInput colourEffectIntensity()
{
    return FilterInput::number(QStringLiteral("inputIntensity"), 1.0)
        .range(0.1, 1.0)
        .slider(0.1, 1.0)
        .identity(1.0)
        .display(QStringLiteral("Intensity"));
}

// A null `type` means a scalar. The slider gets the same limits as the range. No identity is set
// here, so a caller that wants one adds it to the result, as BuiltinWrapperFilter::number() does:
// its "Gamma" input for BlackWhite has the range 0 to 1.9 and the identity 1.
FilterInput colourEffectNumber(const char *key, const char *displayName, double minimum, double maximum,
                               double value, const char *type)
{
    return FilterInput::number(QString::fromLatin1(key), value,
                               type ? QString::fromLatin1(type) : QString::fromLatin1(kCIAttributeTypeScalar))
        .range(minimum, maximum)
        .slider(minimum, maximum)
        .display(QString::fromUtf8(displayName));
}

// Pairs each name in a fixed list with the same base name, keeping the list's order. The names are
// written out here and not taken from the registrations above, so a new effect appears in the
// result only once it is added to this list too.
QList<QPair<QString, QString>> colourEffectSuperclasses()
{
    // Every effect class derives from the platform's image filter directly.
    const QString base = QStringLiteral("CIFilter");
    QList<QPair<QString, QString>> pairs;
    for (const char *name : {"HueFilter", "TemperatureAndTintFilter", "ToneMappingFilter", "RGBFilter", "ColorClamp",
                             "ColorMatrix", "GammaAdjustFilter", "BlackWhite", "AutoAdjustFilter", "ColorPolynomial", "HSVFilter", "HSLFilter", "LabFilter", "CMYKFilter", "ColorSubFilter", "SelectiveCorrection", "HSLSwap", "LevelSaturation", "LevelExposure", "CCFilter", "CCPKGFilter", "CCCMBFilter", "CCCFPFilter", "BWFilter", "HighlightShadowRed",
                             "HighlightShadowGreen", "HighlightShadowBlue", "OBFilter", "LUTFilter", "CCNWFilter",
                             "ToneCurveFilter", "ToneCurveChannelRed", "ToneCurveChannelGreen",
                             "ToneCurveChannelBlue"})
        pairs.append({QString::fromLatin1(name), base});
    return pairs;
}
