/*
 * Checks the tone curves and the highlight and shadow companions by rendering one colour chart
 * with and without each effect and comparing the floats channel by channel. The curves come from
 * makeToneCurve and are absent from the filter registry, while the companions are fetched by name,
 * so registerColourEffects runs before them. An effect left at its defaults has to return the
 * chart within a small tolerance; bend, or a raised shadow amount, then gives it something visible
 * to do. One test installs a view maker that the effects share, and takes it out again at its end.
 */
#include "ColourTestSupport.h"

#include "effects/colour/ColourEffects.h"
#include "effects/colour/ToneCurveClasses.h"
#include "effects/colour/ToneCurveEffect.h"

#include "platform/image/FilterRegistry.h"
#include "platform/image/Vector.h"

#include <QPointer>

#include <gtest/gtest.h>

using namespace colourtest;

namespace {

// The caller owns the curves, which still have their default points: the all-channel one first,
// then red, green and blue.
std::vector<std::unique_ptr<Filter>> allCurves()
{
    std::vector<std::unique_ptr<Filter>> curves;
    curves.push_back(makeToneCurve(QStringLiteral("ToneCurveFilter")));
    curves.push_back(makeToneCurve(QStringLiteral("ToneCurveChannelRed")));
    curves.push_back(makeToneCurve(QStringLiteral("ToneCurveChannelGreen")));
    curves.push_back(makeToneCurve(QStringLiteral("ToneCurveChannelBlue")));
    return curves;
}

// Moves two points off the identity line: an input of 0.25 drops to 0.1 and one of 0.75 rises to
// 0.95, so dark tones darken and light ones lighten.
void bend(Filter &curve)
{
    curve.setValue(QStringLiteral("inputPoint1"), QVariant::fromValue(Vector{0.25, 0.1}));
    curve.setValue(QStringLiteral("inputPoint3"), QVariant::fromValue(Vector{0.75, 0.95}));
}

TEST(ToneCurves, DefaultsAreTheIdentityAndOutputsAreUncropped)
{
    registerColourEffects();
    const Image chart = colourChart();
    const std::vector<float> in = render(chart);
    for (auto &curve : allCurves()) {
        SCOPED_TRACE(curve->name().toStdString());
        // The identity is checked before bend changes the same object further down.
        EXPECT_LE(maxDifference(render(apply(*curve, chart)), in), 1e-4f);
        const QVariantMap attributes = curve->attributes();
        EXPECT_EQ(attributes.value(kCIAttributeFilterName).toString(), curve->name());
        const QVariantMap p2 = attributes.value(QStringLiteral("inputPoint2")).toMap();
        EXPECT_EQ(p2.value(kCIAttributeDefault).value<Vector>(), (Vector{0.5, 0.5}));
        EXPECT_EQ(p2.value(kCIAttributeDisplayName).toString(), QStringLiteral("Point2"));
        EXPECT_FALSE(p2.contains(kCIAttributeMin));
        // Never made by name.
        EXPECT_FALSE(FilterRegistry::isRegistered(curve->name()));
        // Not cropped: an infinite input stays infinite.
        bend(*curve);
        const Image infinite = Image::imageWithColor(Color(0.3, 0.6, 0.9, 1));
        EXPECT_TRUE(apply(*curve, infinite).extent().isInfinite());
    }
}

TEST(ToneCurves, AChannelCurveChangesOnlyItsChannel)
{
    const Image chart = colourChart();
    const std::vector<float> in = render(chart);
    auto all = makeToneCurve(QStringLiteral("ToneCurveFilter"));
    bend(*all);
    // The reference for the loop below: the same bend on all channels, of which each channel curve
    // has to match its own.
    const std::vector<float> everywhere = render(apply(*all, chart));
    std::vector<std::unique_ptr<Filter>> channels;
    channels.push_back(makeToneCurve(QStringLiteral("ToneCurveChannelRed")));
    channels.push_back(makeToneCurve(QStringLiteral("ToneCurveChannelGreen")));
    channels.push_back(makeToneCurve(QStringLiteral("ToneCurveChannelBlue")));
    // c is both the index into channels and the offset of a colour within a pixel, so the curves
    // above have to be pushed in the order red, green, blue.
    for (int c = 0; c < 3; ++c) {
        bend(*channels[size_t(c)]);
        const std::vector<float> out = render(apply(*channels[size_t(c)], chart));
        float changed = 0, others = 0, wrong = 0;
        // A pixel is four floats in a row, so i steps from pixel to pixel. k = 3 is alpha, which
        // never equals c and is therefore held to the same limit as the untouched colours.
        for (size_t i = 0; i < out.size(); i += 4)
            for (int k = 0; k < 4; ++k) {
                if (k == c) {
                    changed = std::max(changed, std::fabs(out[i + size_t(k)] - in[i + size_t(k)]));
                    wrong = std::max(wrong, std::fabs(out[i + size_t(k)] - everywhere[i + size_t(k)]));
                } else {
                    others = std::max(others, std::fabs(out[i + size_t(k)] - in[i + size_t(k)]));
                }
            }
        // Without this lower bound a curve that did nothing would still pass the check on the
        // other channels.
        EXPECT_GT(changed, 0.05f) << c;
        EXPECT_LE(others, 1e-6f) << c;
        EXPECT_LE(wrong, 1e-5f) << c; // the channel gets what the all-channel curve gives it
    }
}

TEST(ToneCurves, EveryCurveGetsItsControlFromTheInstalledMaker)
{
    int made = 0;
    // The maker is static and its lambda holds made by reference, so it has to be cleared before
    // this test returns.
    ToneCurveEffect::setToneCurveViewMaker([&made] {
        ++made;
        return new QObject;
    });
    // A QPointer turns null when its object is deleted, so the test can watch the control without
    // owning it.
    QPointer<QObject> view;
    {
        auto curve = makeToneCurve(QStringLiteral("ToneCurveChannelGreen"));
        view = curve->toneCurveView();
        EXPECT_TRUE(view);
    }
    EXPECT_FALSE(view); // went with its effect
    auto held = makeToneCurve(QStringLiteral("ToneCurveFilter"));
    QObject panel;
    held->toneCurveView()->setParent(&panel);
    QPointer<QObject> placed = held->toneCurveView();
    held.reset();
    EXPECT_TRUE(placed); // a control placed in a panel belongs to the panel
    // Three calls of toneCurveView on two effects made two controls: the second call on held
    // returned the one it already had.
    EXPECT_EQ(made, 2);
    ToneCurveEffect::setToneCurveViewMaker({});
}

TEST(HighlightShadowCompanions, CopyThePlatformAttributesAndWorkOnTheirChannelCropped)
{
    registerColourEffects();
    auto platform = Filter::filterWithName(QStringLiteral("CIHighlightShadowAdjust"));
    ASSERT_TRUE(platform);
    const Image chart = colourChart();
    const std::vector<float> in = render(chart);
    // Keeps step with the names below, so that c is the offset of the companion's own channel: 0
    // for red, 1 for green, 2 for blue.
    int c = 0;
    for (const char *name : {"HighlightShadowRed", "HighlightShadowGreen", "HighlightShadowBlue"}) {
        SCOPED_TRACE(name);
        auto companion = Filter::filterWithName(QString::fromLatin1(name));
        ASSERT_TRUE(companion);
        EXPECT_EQ(companion->inputKeys(), (QStringList{"inputRadius", "inputShadowAmount", "inputHighlightAmount"}));
        const QVariantMap attributes = companion->attributes();
        EXPECT_EQ(attributes.value(kCIAttributeFilterName).toString(), QString::fromLatin1(name));
        EXPECT_TRUE(attributes.value(kCIAttributeFilterDisplayName).toString().startsWith("Highlight & Shadow - "));
        for (const char *key : {"inputRadius", "inputShadowAmount", "inputHighlightAmount"})
            EXPECT_EQ(attributes.value(key), platform->customAttributes().value(key)) << key;
        // Defaults: nothing changes, and the output keeps to the input's extent.
        const Image unchanged = apply(*companion, chart);
        EXPECT_EQ(unchanged.extent(), chart.extent());
        EXPECT_LE(maxDifference(render(unchanged), in), 1e-4f);

        // The radius and the highlight amount stay at their defaults; the shadow amount alone has
        // to move the channel.
        companion->setValue(QStringLiteral("inputShadowAmount"), 0.8);
        const std::vector<float> out = render(apply(*companion, chart));
        float changed = 0, others = 0;
        for (size_t i = 0; i < out.size(); i += 4)
            for (int k = 0; k < 4; ++k) {
                const float d = std::fabs(out[i + size_t(k)] - in[i + size_t(k)]);
                (k == c ? changed : others) = std::max(k == c ? changed : others, d);
            }
        EXPECT_GT(changed, 0.02f);
        EXPECT_LE(others, 1e-6f);
        ++c;
    }
}

} // namespace
