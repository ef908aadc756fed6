/*
 * Keeps the constants of the tone-curve classes in one static table and builds effects from its
 * rows. makeToneCurve finds a row by name and picks the C++ class by its kind, while the
 * companions are registered from the same table. Rows are handed out by pointer and reference,
 * which holds because the table lives as long as the program.
 */
#include "effects/colour/ToneCurveClasses.h"

#include "effects/colour/ColourEffects.h"
#include "effects/colour/HighlightShadowChannelFilter.h"
#include "effects/colour/ToneCurveChannelFilter.h"
#include "effects/colour/ToneCurveFilter.h"

namespace tonecurveclasses {

using Kind = ToneCurveClass::Kind;

constexpr ToneCurveClass kClasses[] = {
    {"ToneCurveFilter", "Tone Curve", Kind::AllChannelCurve, nullptr, nullptr},
    {"ToneCurveChannelRed", "Tone Curve - Red", Kind::ChannelCurve, "tonecurvered", "tonecurveredout"},
    {"ToneCurveChannelGreen", "Tone Curve - Green", Kind::ChannelCurve, "tonecurvegreen", "tonecurvegreenout"},
    {"ToneCurveChannelBlue", "Tone Curve - Blue", Kind::ChannelCurve, "tonecurveblue", "tonecurveblueout"},
    {"HighlightShadowRed", "Highlight & Shadow - Red", Kind::Companion, "tonecurvered", "tonecurveredout"},
    {"HighlightShadowGreen", "Highlight & Shadow - Green", Kind::Companion, "tonecurvegreen", "tonecurvegreenout"},
    {"HighlightShadowBlue", "Highlight & Shadow - Blue", Kind::Companion, "tonecurveblue", "tonecurveblueout"},
};

} // namespace tonecurveclasses

std::span<const ToneCurveClass> toneCurveClasses()
{
    return tonecurveclasses::kClasses;
}

const ToneCurveClass *toneCurveClassNamed(const QString &className)
{
    for (const ToneCurveClass &row : tonecurveclasses::kClasses) {
        // The comparison is exact and case-sensitive.
        if (className == QLatin1String(row.className))
            return &row;
    }
    return nullptr;
}

std::unique_ptr<ToneCurveEffect> makeToneCurve(const QString &className)
{
    const ToneCurveClass *row = toneCurveClassNamed(className);
    std::unique_ptr<ToneCurveEffect> curve;
    if (row && row->kind == ToneCurveClass::Kind::AllChannelCurve)
        curve = std::make_unique<ToneCurveFilter>();
    else if (row && row->kind == ToneCurveClass::Kind::ChannelCurve)
        curve = std::make_unique<ToneCurveChannelFilter>(*row);
    // A companion such as "HighlightShadowRed" has a row, but its kind matches neither branch, so
    // it ends up null here just like an unknown name.
    if (curve)
        curve->makeToneCurveView();
    return curve;
}

void registerToneCurveCompanions()
{
    // The loop variable must stay a reference: the factory captures the table element through it,
    // and a copy would be gone once the factory is called later.
    for (const ToneCurveClass &row : tonecurveclasses::kClasses) {
        if (row.kind == ToneCurveClass::Kind::Companion)
            registerColourEffectClass(QString::fromLatin1(row.className), QString::fromUtf8(row.displayName),
                                      [&row] { return std::make_unique<HighlightShadowChannelFilter>(row); });
    }
}
