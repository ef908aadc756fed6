/*
 * Runs the colour adjusters over one colour chart and compares the rendered floats, four to a
 * pixel, with the input or with an expected change. Comparing Image objects answers a different
 * question from comparing rendered pixels: equality shows that a filter handed its input straight
 * back, while the floats show whether the colours moved. The tests also pin down the key order and
 * attributes, which one of them relies on to find a key by index.
 */
#include "ColourTestSupport.h"

#include "effects/colour/ColourEffects.h"
#include "effects/colour/HueStageFilter.h"
#include "effects/colour/LevelAdjusterFilter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace colourtest;

namespace {

TEST(KernelAdjusters, DefaultsLeaveAColourChartAsItIs)
{
    const Image chart = colourChart();
    const std::vector<float> in = render(chart);
    for (const char *name : {"HSVFilter", "HSLFilter", "LabFilter", "CMYKFilter"}) {
        auto f = made(name);
        const Image out = apply(*f, chart);
        EXPECT_NE(out, chart) << name; // the kernel runs even at identity
        EXPECT_LE(maxDifference(render(out), in), 1e-4f) << name;
    }
}

TEST(KernelAdjusters, AttributesAndInputOrder)
{
    // The key lists are compared in order, so moving a key fails the test even when the set of
    // keys stays the same.
    struct Case
    {
        const char *name, *display;
        QStringList keys;
    } cases[] = {
        {"CMYKFilter", "CMYK Adjust", {"inputBlack", "inputYellow", "inputMagenta", "inputCyan"}},
        {"HSVFilter", "HSV Adjust", {"inputContrast", "inputValue", "inputSaturation", "inputHue"}},
        {"HSLFilter", "HSL Adjust", {"inputContrast", "inputLuminosity", "inputSaturation", "inputHue"}},
        {"LabFilter", "Saturation & Lightness", {"inputLuminosity", "inputSaturation"}},
        {"LevelExposure", "Exposure",
         {"inputBlur", "inputContrast", "inputHighlightsTolerance", "inputExposureHighlights", "inputMidtonesTolerance",
          "inputExposureMidtones", "inputShadowsTolerance", "inputExposureShadows"}},
        {"LevelSaturation", "Saturation",
         {"inputBlur", "inputContrast", "inputHighlightsTolerance", "inputSaturationHighlights",
          "inputMidtonesTolerance", "inputSaturationMidtones", "inputShadowsTolerance", "inputSaturationShadows"}},
    };
    for (const Case &c : cases) {
        auto f = made(c.name);
        EXPECT_EQ(f->inputKeys(), c.keys) << c.name;
        const QVariantMap attributes = f->attributes();
        EXPECT_EQ(attributes.value(kCIAttributeFilterDisplayName).toString(), QString::fromUtf8(c.display));
        for (const QString &key : c.keys) {
            const QVariantMap a = attributes.value(key).toMap();
            EXPECT_EQ(a.value(kCIAttributeSliderMin), a.value(kCIAttributeMin)) << c.name << key.toStdString();
            // A default equal to the identity value is what makes an untouched filter neutral, as
            // the chart test above expects.
            EXPECT_EQ(a.value(kCIAttributeDefault), a.value(kCIAttributeIdentity)) << c.name << key.toStdString();
            EXPECT_EQ(a.value(kCIAttributeType).toString(), QString::fromLatin1(kCIAttributeTypeScalar));
        }
    }
    auto saturation = made("LevelSaturation");
    EXPECT_EQ(saturation->attributes().value("inputSaturationShadows").toMap().value(kCIAttributeDisplayName),
              QStringLiteral("Shadows saturation"));
    auto exposure = made("LevelExposure");
    EXPECT_EQ(exposure->attributes().value("inputExposureMidtones").toMap().value(kCIAttributeDisplayName),
              QStringLiteral("Midtones"));
}

TEST(KernelAdjusters, TheLevelPairShortcutAndItsRanges)
{
    const Image chart = colourChart();
    for (const char *name : {"LevelExposure", "LevelSaturation"}) {
        auto f = made(name);
        // Contrast and blur only shape how the three level amounts act. While those amounts sit at
        // their defaults there is nothing to shape, so even these large values must give the input
        // back.
        f->setValue(QStringLiteral("inputContrast"), 4.0);
        f->setValue(QStringLiteral("inputBlur"), 100.0);
        EXPECT_EQ(apply(*f, chart), chart) << name; // the same object
        // Index 5 is the midtones amount in both filters: inputExposureMidtones or
        // inputSaturationMidtones, following the key order checked in the test above.
        const QString midtones = f->inputKeys()[5];
        f->setValue(midtones, 1.0001);
        const Image out = apply(*f, chart);
        EXPECT_NE(out, chart) << name;
        EXPECT_EQ(out.extent(), chart.extent());
    }
    const auto madeExposure = made("LevelExposure");
    const auto &exposure = dynamic_cast<const LevelAdjusterFilter &>(*madeExposure);
    // The exposure filter passes ordered bounds through, including equal ones, but turns 1, 0.2, 0
    // into 0, 0.2, 1. The saturation filter below gets the same reversed bounds and must leave
    // them as they are, so the reordering cannot move into code that both share.
    EXPECT_EQ(exposure.rangeArguments(0.3, 0.3, 0.6), (std::array<double, 3>{0.3, 0.3, 0.6}));
    EXPECT_EQ(exposure.rangeArguments(1, 0.2, 0), (std::array<double, 3>{0, 0.2, 1}));
    const auto madeSaturation = made("LevelSaturation");
    const auto &saturation = dynamic_cast<const LevelAdjusterFilter &>(*madeSaturation);
    EXPECT_EQ(saturation.rangeArguments(1, 0.2, 0), (std::array<double, 3>{1, 0.2, 0}));

    // Exposure 2 in the highlights brightens a bright pixel more than a dark one.
    auto f = made("LevelExposure");
    f->setValue(QStringLiteral("inputExposureHighlights"), 2.0);
    const std::vector<float> in = render(chart), out = render(apply(*f, chart));
    // Offsets of red values in a chart 16 pixels wide: row 7, column 15 is pixel 127, at float
    // 508, and the dark one is pixel 1, at float 4. The small 1e-6 terms below keep a black input
    // from dividing by zero or failing the comparison.
    const size_t bright = (size_t(7) * 16 + 15) * 4, dark = 0 * 4 + 4;
    EXPECT_GT(out[bright] / std::max(in[bright], 1e-6f), 1.5f);
    EXPECT_LT(out[dark], in[dark] * 1.2f + 1e-6f);
}

TEST(KernelAdjusters, HueStageOnlyAboveZero)
{
    EXPECT_FALSE(HueStageFilter::hueAngle(0));
    EXPECT_FALSE(HueStageFilter::hueAngle(-5));
    // Zero and negative hues give no angle at all, whereas a full turn is still an angle: 360
    // degrees becomes 2π and is not wrapped to 0.
    ASSERT_TRUE(HueStageFilter::hueAngle(360));
    EXPECT_FLOAT_EQ(*HueStageFilter::hueAngle(360), float(2 * M_PI));
    const Image chart = colourChart();
    auto f = made("HSVFilter");
    f->setValue(QStringLiteral("inputHue"), 120.0);
    const std::vector<float> rotated = render(apply(*f, chart));
    auto hue = Filter::filterWithName(QStringLiteral("CIHueAdjust"));
    // inputHue is in degrees and inputAngle in radians, so 120 becomes 2π/3. With the other HSV
    // inputs at their defaults, the two filters must then agree.
    hue->setValue(QStringLiteral("inputAngle"), 120.0 * M_PI / 180.0);
    EXPECT_LE(maxDifference(rotated, render(apply(*hue, chart))), 1e-4f);
}

TEST(KernelAdjusters, KernelsMoveTheirOwnQuantities)
{
    const Image chart = colourChart();
    const std::vector<float> in = render(chart);
    // CMYK: more cyan takes red away and leaves green and blue's ink alone on a grey.
    auto cmyk = made("CMYKFilter");
    cmyk->setValue(QStringLiteral("inputCyan"), 0.5);
    const std::vector<float> cyan = render(apply(*cmyk, chart));
    float redDrop = 0;
    // Steps of four floats visit just the red values. The largest drop is taken, since pixels with
    // little red have little to lose.
    for (size_t i = 0; i < in.size(); i += 4)
        redDrop = std::max(redDrop, in[i] - cyan[i]);
    EXPECT_GT(redDrop, 0.3f);
    // Lab and HSV at saturation 0 give grey.
    for (const char *name : {"LabFilter", "HSVFilter", "HSLFilter"}) {
        auto f = made(name);
        f->setValue(QStringLiteral("inputSaturation"), 0.0);
        const std::vector<float> grey = render(apply(*f, chart));
        float chroma = 0;
        // Red against green and green against blue is enough: if both gaps are within 2e-3, red
        // and blue are within 4e-3.
        for (size_t i = 0; i < grey.size(); i += 4)
            chroma = std::max({chroma, std::fabs(grey[i] - grey[i + 1]), std::fabs(grey[i + 1] - grey[i + 2])});
        EXPECT_LE(chroma, 2e-3f) << name;
    }
}

} // namespace
