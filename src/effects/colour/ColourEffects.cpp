#include "effects/colour/ColourEffects.h"

#include "effects/colour/AutoAdjustFilter.h"
#include "effects/colour/BlackWhite.h"
#include "effects/colour/ColorClamp.h"
#include "effects/colour/ColorMatrix.h"
#include "effects/colour/ColorPolynomial.h"
#include "effects/colour/GammaAdjustFilter.h"
#include "effects/colour/HueFilter.h"
#include "effects/colour/RGBFilter.h"
#include "effects/colour/TemperatureAndTintFilter.h"
#include "effects/colour/ToneMappingFilter.h"
#include "effects/colour/BWFilter.h"
#include "effects/colour/CMYKFilter.h"
#include "effects/colour/ColorSubFilter.h"
#include "effects/colour/HSLSwap.h"
#include "effects/colour/SelectiveCorrection.h"
#include "effects/colour/HSLFilter.h"
#include "effects/colour/HSVFilter.h"
#include "effects/colour/LabFilter.h"
#include "effects/colour/LevelExposure.h"
#include "effects/colour/LevelSaturation.h"
#include "effects/colour/CCCFPFilter.h"
#include "effects/colour/CCCMBFilter.h"
#include "effects/colour/CCFilter.h"
#include "effects/colour/CCNWFilter.h"
#include "effects/colour/CCPKGFilter.h"
#include "effects/colour/HighlightShadowBlue.h"
#include "effects/colour/HighlightShadowGreen.h"
#include "effects/colour/HighlightShadowRed.h"
#include "effects/colour/LUTFilter.h"
#include "effects/colour/OBFilter.h"

#include "platform/image/ColourEffectKernels.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterRegistry.h"

#include <mutex>

void registerColourEffects()
{
    static std::once_flag once;
    std::call_once(once, [] {
        registerColourEffectKernels();
        HSVFilter::registerFilter();
        HSLFilter::registerFilter();
        LabFilter::registerFilter();
        HueFilter::registerFilter();
        TemperatureAndTintFilter::registerFilter();
        ToneMappingFilter::registerFilter();
        RGBFilter::registerFilter();
        CCFilter::registerFilter();
        CCPKGFilter::registerFilter();
        CCCMBFilter::registerFilter();
        CCCFPFilter::registerFilter();
        BWFilter::registerFilter();
        ColorClamp::registerFilter();
        ColorMatrix::registerFilter();
        GammaAdjustFilter::registerFilter();
        BlackWhite::registerFilter();
        LevelSaturation::registerFilter();
        LevelExposure::registerFilter();
        AutoAdjustFilter::registerFilter();
        HighlightShadowRed::registerFilter();
        HighlightShadowGreen::registerFilter();
        HighlightShadowBlue::registerFilter();
        CMYKFilter::registerFilter();
        OBFilter::registerFilter();
        LUTFilter::registerFilter();
        ColorPolynomial::registerFilter();
        ColorSubFilter::registerFilter();
        SelectiveCorrection::registerFilter();
        HSLSwap::registerFilter();
        CCNWFilter::registerFilter();
    });
}

void registerColourEffectClass(const QString &className, const QString &displayName,
                               std::function<std::unique_ptr<Filter>()> constructor)
{
    FilterRegistry::registerFilterName(
        className, std::move(constructor),
        {{kCIAttributeFilterDisplayName, displayName},
         {kCIAttributeFilterCategories,
          QStringList{kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage}}});
}

FilterInput colourEffectNumber(const char *key, const char *displayName, double minimum, double maximum,
                               double value, const char *type)
{
    return FilterInput::number(QString::fromLatin1(key), value,
                               type ? QString::fromLatin1(type) : QString::fromLatin1(kCIAttributeTypeScalar))
        .range(minimum, maximum)
        .slider(minimum, maximum)
        .display(QString::fromUtf8(displayName));
}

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
