/*
 * Checks the effects that alter only the colours near a chosen source colour. The source is one
 * chart pixel's colour, read from a render so that it matches that pixel exactly. Each test
 * narrows the tolerance, turns the blur off, renders the chart and reads single pixels back: the
 * chosen one must change as asked, and where corners are compared they must stay as they were. Key
 * lists and attributes are checked alongside.
 */
#include "ColourTestSupport.h"

#include "effects/colour/ColourEffects.h"

#include <gtest/gtest.h>

using namespace colourtest;

namespace {

// Chart pixel (x, y) and its colour.
constexpr int kX = 12, kY = 5;
// The red value sits at float (5 × 16 + 12) × 4 = 368 of the rendered buffer, with green and blue
// after it.
Color chartColour()
{
    const std::vector<float> in = render(colourChart());
    const size_t i = (size_t(kY) * 16 + kX) * 4;
    return Color(in[i], in[i + 1], in[i + 2], 1);
}

// Rows are taken as 16 pixels wide, which matches the default rectangle of render(); a buffer of
// another width would be read at the wrong places.
float pixel(const std::vector<float> &image, int x, int y, int c) { return image[(size_t(y) * 16 + size_t(x)) * 4 + size_t(c)]; }

TEST(ColourRanges, ColorSwapPaintsOnlyTheSourceRange)
{
    const Image chart = colourChart();
    const std::vector<float> in = render(chart);
    for (double mix : {1.0, 0.5}) {
        auto f = made("ColorSubFilter");
        // The source's alpha of 0.2 must play no part: the values expected below depend on the mix
        // alone.
        f->setValue(QStringLiteral("inputSourceColor"), QVariant::fromValue(Color(chartColour().r, chartColour().g, chartColour().b, 0.2)));
        f->setValue(QStringLiteral("inputTargetColor"), QVariant::fromValue(Color(1, 0, 1, 1)));
        f->setValue(QStringLiteral("inputTolerance"), 0.02);
        f->setValue(QStringLiteral("inputBlur"), 0.0);
        f->setValue(QStringLiteral("inputOpacity"), mix);
        const std::vector<float> out = render(apply(*f, chart));
        // The chart's red at x = 12 is 12 / 15 = 0.8, so a mix of 0.5 towards red 1 gives 0.5 +
        // 0.4 = 0.9. The target has no green, so that channel only fades.
        EXPECT_NEAR(pixel(out, kX, kY, 0), mix * 1 + (1 - mix) * pixel(in, kX, kY, 0), 1e-4);
        EXPECT_NEAR(pixel(out, kX, kY, 1), (1 - mix) * pixel(in, kX, kY, 1), 1e-4);
        // Far colours keep theirs.
        EXPECT_NEAR(pixel(out, 0, 0, 0), pixel(in, 0, 0, 0), 1e-6);
        EXPECT_NEAR(pixel(out, 0, 15, 1), pixel(in, 0, 15, 1), 1e-6);
    }
    auto f = made("ColorSubFilter");
    EXPECT_EQ(f->inputKeys(), (QStringList{"inputBlur", "inputOpacity", "inputTolerance", "inputTargetColor", "inputSourceColor"}));
    EXPECT_EQ(f->attributes().value(kCIAttributeFilterDisplayName).toString(), QStringLiteral("Color Swap"));
    EXPECT_EQ(f->attributes().value(QStringLiteral("inputBlur")).toMap().value(kCIAttributeDefault).toDouble(), 10.0);
}

TEST(ColourRanges, HslSwapAtZeroReturnsItsInputAndOtherwiseMovesTheHue)
{
    const Image chart = colourChart();
    auto f = made("HSLSwap");
    f->setValue(QStringLiteral("inputSourceColor"), QVariant::fromValue(chartColour()));
    f->setValue(QStringLiteral("inputTargetColor"), QVariant::fromValue(Color(0, 0, 1, 1)));
    f->setValue(QStringLiteral("inputTolerance"), 1.0);
    // Even at tolerance 1.0 the untouched percentages must give the input back, compared here as
    // an Image and not by its pixels.
    EXPECT_EQ(apply(*f, chart), chart);
    // With all three percentages at 100 the chosen pixel takes the target's hue, saturation and
    // lightness, which is pure blue.
    f->setValue(QStringLiteral("inputHuePercent"), 100.0);
    f->setValue(QStringLiteral("inputSaturationPercent"), 100.0);
    f->setValue(QStringLiteral("inputLightnessPercent"), 100.0);
    f->setValue(QStringLiteral("inputBlur"), 0.0);
    f->setValue(QStringLiteral("inputTolerance"), 0.02);
    const std::vector<float> out = render(apply(*f, chart));
    EXPECT_NEAR(pixel(out, kX, kY, 0), 0, 1e-4);
    EXPECT_NEAR(pixel(out, kX, kY, 1), 0, 1e-4);
    EXPECT_NEAR(pixel(out, kX, kY, 2), 1, 1e-4);
    EXPECT_EQ(made("HSLSwap")->inputKeys().first(), QStringLiteral("inputLightnessPercent"));
}

TEST(ColourRanges, SelectiveCorrectionCorrectsOnlyTheSourceRange)
{
    const Image chart = colourChart();
    const std::vector<float> in = render(chart);
    auto f = made("SelectiveCorrection");
    f->setValue(QStringLiteral("inputSourceColor"), QVariant::fromValue(chartColour()));
    f->setValue(QStringLiteral("inputTolerance"), 0.02);
    f->setValue(QStringLiteral("inputBlur"), 0.0);
    // Saturation 0 is easy to detect, as it makes the three channels equal whatever the source
    // colour was.
    f->setValue(QStringLiteral("inputSaturation"), 0.0);
    const std::vector<float> out = render(apply(*f, chart));
    EXPECT_NEAR(pixel(out, kX, kY, 0), pixel(out, kX, kY, 1), 1e-4); // grey there
    EXPECT_NEAR(pixel(out, kX, kY, 1), pixel(out, kX, kY, 2), 1e-4);
    EXPECT_NEAR(pixel(out, 0, 0, 0), pixel(in, 0, 0, 0), 1e-6);
    EXPECT_EQ(f->inputKeys().size(), 7);
}

} // namespace
