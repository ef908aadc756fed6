/*
 * Compares the library's colour effects with the platform filters they stand on, by rendering both
 * and looking at the largest pixel difference. The effects come from made(), which registers the
 * library first, while platform() builds the reference filter directly by name. Most comparisons
 * use the same in-memory chart and a small tolerance for float rounding. Further tests look at
 * extents, parameter attributes and the adjustments that the automatic effect holds on to between
 * frames.
 */
#include "ColourTestSupport.h"

#include "effects/colour/AutoAdjustFilter.h"
#include "effects/colour/ColourEffects.h"

#include "platform/image/FilterRegistry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace colourtest;

namespace {

// Sets the given values by key on a new filter and renders it, so a caller names only the inputs
// that matter. The name has to be one the registry knows, because the filter is used at once.
std::vector<float> platform(const char *name, const QVariantMap &values, const Image &image)
{
    auto f = Filter::filterWithName(QString::fromLatin1(name));
    for (auto it = values.begin(); it != values.end(); ++it)
        f->setValue(it.key(), it.value());
    return render(apply(*f, image));
}

TEST(BuiltinWrappers, DefaultsLeaveColoursAsTheyAre)
{
    const Image chart = colourChart();
    const std::vector<float> in = render(chart);
    for (const char *name : {"ColorClamp", "ColorMatrix", "HueFilter", "RGBFilter", "TemperatureAndTintFilter", "ColorPolynomial"}) {
        auto f = made(name);
        EXPECT_LE(maxDifference(render(apply(*f, chart)), in), 1e-4f) << name;
    }
    EXPECT_EQ(FilterRegistry::classAttributes(QStringLiteral("TemperatureAndTintFilter")).value(kCIAttributeFilterDisplayName),
              QStringLiteral("Temperature & Tint"));
}

TEST(BuiltinWrappers, ValuesReachTheirPlatformFilters)
{
    const Image chart = colourChart();
    // Gamma: the panel's p is the power 2 − p.
    auto gamma = made("GammaAdjustFilter");
    // The effect keeps its default here, so the expected power 0.75 = 2 − p means that p starts at
    // 1.25.
    EXPECT_LE(maxDifference(render(apply(*gamma, chart)), platform("CIGammaAdjust", {{"inputPower", 0.75}}, chart)), 1e-6f);
    // Hue in degrees.
    auto hue = made("HueFilter");
    hue->setValue(QStringLiteral("inputHue"), 180.0);
    // The panel's 180 degrees must arrive as π radians.
    EXPECT_LE(maxDifference(render(apply(*hue, chart)), platform("CIHueAdjust", {{"inputAngle", M_PI}}, chart)), 1e-5f);
    // Black & white: grey, and gamma 1.9 gives the power 0.1.
    auto bw = made("BlackWhite");
    const std::vector<float> grey = render(apply(*bw, chart));
    // Steps by four floats, one RGBA pixel. ASSERT ends the test at the first coloured pixel
    // instead of reporting up to 256 of them.
    for (size_t i = 0; i < grey.size(); i += 4)
        ASSERT_NEAR(grey[i], grey[i + 1], 1e-4);
    auto hsv = made("HSVFilter");
    hsv->setValue(QStringLiteral("inputSaturation"), 0.0);
    const Image hsvGrey = apply(*hsv, chart);
    EXPECT_LE(maxDifference(grey, render(hsvGrey)), 1e-6f);
    bw->setValue(QStringLiteral("inputGamma"), 1.9);
    // The power is worked out in float and then widened, as 1.9f is not exactly 1.9: it comes to
    // about 0.10000002. The grey HSV image is the input, so only the gamma step can differ.
    EXPECT_LE(maxDifference(render(apply(*bw, chart)), platform("CIGammaAdjust", {{"inputPower", double(2 - 1.9f)}}, hsvGrey)),
              1e-5f);
    // Clamp forces alpha to 1.
    auto clamp = made("ColorClamp");
    // The crop gives the boundless colour image the 16 × 16 area that render() reads; index 3
    // below is the first pixel's alpha, 0.5 before the clamp.
    const Image half = Image::imageWithColor(Color(0.2, 0.4, 0.6, 0.5)).imageByCroppingToRect(Rect(0, 0, 16, 16));
    EXPECT_NEAR(render(apply(*clamp, half))[3], 1.0, 1e-6);
}

TEST(BuiltinWrappers, ThreeAreCroppedAndTheRestAreNot)
{
    // A plain colour image has no bounds, so an effect that does not crop must hand the infinite
    // extent on.
    const Image infinite = Image::imageWithColor(Color(0.3, 0.5, 0.7, 1));
    const Image chart = colourChart();
    for (const char *name : {"ColorMatrix", "ColorPolynomial", "ToneMappingFilter"}) {
        auto f = made(name);
        EXPECT_EQ(apply(*f, chart).extent(), chart.extent()) << name;
    }
    for (const char *name : {"ColorClamp", "RGBFilter", "HueFilter", "GammaAdjustFilter", "BlackWhite"}) {
        auto f = made(name);
        EXPECT_TRUE(apply(*f, infinite).extent().isInfinite()) << name;
    }
    auto poly = made("ColorPolynomial");
    EXPECT_EQ(poly->inputKeys().size(), 12);
    EXPECT_EQ(poly->attributes().value("inputGX").toMap().value(kParameterGroup).toString(), QStringLiteral("Green Channel"));
    EXPECT_FALSE(poly->attributes().value("inputGY").toMap().contains(kParameterGroup));
    EXPECT_FALSE(poly->attributes().value("inputGY").toMap().contains(kCIAttributeIdentity));
}

TEST(BuiltinWrappers, AutomaticAdjustmentKeepsItsFirstAnalysis)
{
    // A dull, low-contrast frame gets a tone curve; a very different later frame keeps it.
    const Image dull = Image::imageWithColor(Color(0.4, 0.45, 0.5, 1)).imageByCroppingToRect(Rect(0, 0, 8, 16));
    const Image dim = Image::imageWithColor(Color(0.5, 0.52, 0.55, 1)).imageByCroppingToRect(Rect(8, 0, 8, 16));
    // The two 8-wide halves lie side by side, x 0–8 and 8–16, and together fill the 16 × 16 frame.
    const Image frame = dim.imageByCompositingOverImage(dull);
    auto f = made("AutoAdjustFilter");
    auto *autoAdjust = static_cast<AutoAdjustFilter *>(f.get());
    const Image first = apply(*f, frame);
    const auto kept = autoAdjust->autoAdjustFilters();
    ASSERT_FALSE(kept.isEmpty());
    EXPECT_GT(maxDifference(render(first), render(frame)), 0.05f);
    // The result is dropped: this call only offers the same effect object a second, different
    // frame.
    apply(*f, colourChart());
    ASSERT_EQ(autoAdjust->autoAdjustFilters().size(), kept.size());
    for (qsizetype i = 0; i < kept.size(); ++i)
        EXPECT_EQ(autoAdjust->autoAdjustFilters()[i], kept[i]);
}

} // namespace
