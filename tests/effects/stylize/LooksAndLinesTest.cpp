// The built-in wrappers, the composed looks and the drawn lines: what reaches the built-ins,
// the extents, and where the looks and bars land on the frame.

#include "StylizeTestSupport.h"

#include "effects/stylize/ComposedLookFilter.h"
#include "effects/stylize/HVLineFilter.h"
#include "effects/stylize/PlatformWrapperFilter.h"
#include "platform/image/Vector.h"

#include <numbers>

namespace looksandlinestest {
namespace {

using namespace stylizetest;

TEST(PlatformWrappers, CentreAnglesAndExtent)
{
    using Rule = PlatformWrapperFilter::AngleRule;
    const double pi = std::numbers::pi;
    EXPECT_EQ(PlatformWrapperFilter::builtinAngle(Rule::Clockwise, 0), 0.0);
    EXPECT_EQ(PlatformWrapperFilter::builtinAngle(Rule::Clockwise, 90), -pi / 2);
    EXPECT_EQ(PlatformWrapperFilter::builtinAngle(Rule::HalfTurnBack, 0), -pi);
    EXPECT_EQ(PlatformWrapperFilter::builtinAngle(Rule::HalfTurnBack, 180), 0.0);

    // Every wrapper renders its built-in on the extended frame, centred at half the
    // extent's size whatever its origin, with its angle converted, cropped to the frame.
    const Rect frame(100, 50, 40, 30);
    const Image input = ramps(frame);
    for (const PlatformWrapperFilter::Member &m : PlatformWrapperFilter::members()) {
        SCOPED_TRACE(m.className);
        auto effect = made(m.className);
        if (m.angle != Rule::None)
            effect->setValue(QStringLiteral("inputAngle"), 30.0);
        const Image out = apply(*effect, input);
        EXPECT_EQ(out.extent(), frame);
        auto builtin = Filter::filterWithName(QString::fromLatin1(m.builtin));
        if (m.centred)
            builtin->setValue(QStringLiteral("inputCenter"), QVariant::fromValue(Vector{20, 15}));
        for (const QString &key : m.inputKeys)
            builtin->setValue(key, key == QLatin1String("inputAngle") ? QVariant(PlatformWrapperFilter::builtinAngle(m.angle, 30))
                                                                      : effect->valueForKey(key));
        const Image expected = apply(*builtin, input.imageByClampingToExtent()).imageByCroppingToRect(frame);
        EXPECT_LE(maxDifference(render(out, frame), render(expected, frame)), 1e-6);
        EXPECT_TRUE(apply(*effect, Image()).isNull());
    }

    // A blurred flat frame neither darkens nor thins out at its borders.
    auto blur = made("GaussianBlurFilter");
    blur->setValue(QStringLiteral("inputRadius"), 10.0);
    const std::vector<float> flatBlur = render(apply(*blur, flat(frame, Color(0.5, 0.5, 0.5, 1))), frame);
    EXPECT_LE(maxDifference(flatBlur, render(flat(frame, Color(0.5, 0.5, 0.5, 1)), frame)), 1e-5);
}

TEST(ComposedLooks, LineScreenPatternAndWash)
{
    EXPECT_EQ(ComposedLookFilter::lineScreenAngle(90), std::numbers::pi / 2);
    EXPECT_EQ(ComposedLookFilter::lineScreenAngle(0), std::numbers::pi);
    const Rect frame(0, 0, 40, 40);
    auto screen = made("LineScreenFilter");
    const std::vector<float> black = render(apply(*screen, flat(frame, Color(0, 0, 0, 1))), frame);
    const std::vector<float> white = render(apply(*screen, flat(frame, Color(1, 1, 1, 1))), frame);
    // One pattern whatever the picture: the look of any frame follows from its look over
    // black and over white, pixel by pixel.
    const Image picture = ramps(frame);
    const std::vector<float> in = render(picture, frame), out = render(apply(*screen, picture), frame);
    float covered = 1, bare = 0;
    for (size_t i = 0; i < in.size(); i += 4) {
        for (size_t k = 0; k < 3; ++k)
            ASSERT_NEAR(out[i + k], black[i + k] + (white[i + k] - black[i + k]) * in[i + k], 1e-4);
        covered = std::min(covered, white[i] - black[i]);
        bare = std::max(bare, white[i] - black[i]);
    }
    // The lines hide part of the picture; between them 80 % of it shows under the wash.
    EXPECT_LT(covered, bare - 0.2f);
    EXPECT_NEAR(bare, 0.8f, 0.02f);
}

TEST(ComposedLooks, PopArtQuartersXRaysAndGradient)
{
    // Four half-size quarters, each in its own colours, tiling a frame at the origin.
    const Rect frame(0, 0, 1920, 1080);
    auto pop = made("PopArtFilter");
    const Image art = apply(*pop, flat(frame, Color(0.5, 0.5, 0.5, 1)));
    struct Quarter
    {
        int x, y;
        const char *colour0;
    } quarters[] = {{10, 1070, "inputColor0F0"}, {1910, 1070, "inputColor1F0"}, {10, 10, "inputColor2F0"},
                    {1910, 10, "inputColor3F0"}, {950, 530, "inputColor2F0"}, {970, 550, "inputColor1F0"}};
    for (const Quarter &q : quarters) {
        const Rect at(q.x, q.y, 1, 1);
        // Mid grey lies halfway between the quarter's two colours.
        const Color c0 = pop->valueForKey(QLatin1String(q.colour0)).value<Color>();
        QByteArray colour1(q.colour0);
        colour1.back() = '1';
        const Color c1 = pop->valueForKey(QLatin1String(colour1)).value<Color>();
        const std::vector<float> p = render(art, at);
        EXPECT_NEAR(p[0], (c0.r + c1.r) / 2, 1e-4) << q.x << "," << q.y;
        EXPECT_NEAR(p[1], (c0.g + c1.g) / 2, 1e-4) << q.x << "," << q.y;
    }
    EXPECT_TRUE(art.extent().containsRect(frame));

    // X-rays: the inverted grey in its colour, keeping the frame's extent.
    auto xrays = made("XRays");
    const Image rayed = apply(*xrays, flat(Rect(3, 4, 8, 8), Color(1, 1, 1, 1)));
    EXPECT_EQ(rayed.extent(), Rect(3, 4, 8, 8));

    // The colour gradient: centred at (960, 540) with a radius of 324, unbounded, and
    // finite at radius 0.
    auto gradient = madeAs<ComposedLookFilter>("GaussianGradient");
    const QVariantMap values = gradient->gradientValues(frame);
    EXPECT_EQ(values.value(QStringLiteral("inputCenter")).value<Vector>(), (Vector{960, 540}));
    EXPECT_DOUBLE_EQ(values.value(QStringLiteral("inputRadius")).toDouble(), 324);
    gradient->setValue(QStringLiteral("inputRadius"), 0.0);
    const Image spot = apply(*gradient, flat(frame, Color(0.2, 0.2, 0.2, 1)));
    EXPECT_TRUE(spot.extent().isInfinite());
    for (float v : render(spot, Rect(955, 535, 10, 10)))
        ASSERT_TRUE(std::isfinite(v));
}

TEST(DrawLines, BarsSizedFromTheLongerSide)
{
    const Rect frame(0, 0, 1920, 1080);
    const Image input = flat(frame, Color(0.5, 0.5, 0.5, 1));
    auto lines = madeAs<HVLineFilter>("HVLineFilter");
    EXPECT_EQ(apply(*lines, input), input) << "both widths 0: the input itself";

    lines->setValue(QStringLiteral("inputVerticalLineWidth"), 0.01);
    const Size size{1920, 1080};
    Rect bar = lines->verticalLine(size).extent();
    EXPECT_NEAR(bar.width, 19.2, 1e-9);
    EXPECT_NEAR(bar.height, 1080, 1e-9);
    EXPECT_NEAR(bar.x + bar.width / 2, 960, 1e-9);
    EXPECT_TRUE(lines->horizontalLine(size).isNull());

    // Any angle but 0 draws it twice the longer side long through the middle height; 360
    // is not 0.
    for (double a : {360.0, 30.0}) {
        lines->setValue(QStringLiteral("inputVerticalLineAngle"), a);
        bar = lines->verticalLine(size).extent();
        EXPECT_NEAR(bar.y + bar.height / 2, 540, 1e-6) << a;
        EXPECT_GE(bar.height, 3840 * std::cos(30 * std::numbers::pi / 180) - 1e-6) << a;
    }
    lines->setValue(QStringLiteral("inputVerticalLineAngle"), 360.0);
    EXPECT_NEAR(lines->verticalLine(size).extent().height, 3840, 1e-6);

    // Turned by 90 degrees it is a horizontal bar through (position × w, h / 2).
    lines->setValue(QStringLiteral("inputVerticalLineAngle"), 90.0);
    lines->setValue(QStringLiteral("inputVerticalLinePosition"), 0.25);
    bar = lines->verticalLine(size).extent();
    EXPECT_NEAR(bar.width, 3840, 1e-6);
    EXPECT_NEAR(bar.height, 19.2, 1e-6);
    EXPECT_NEAR(bar.x + bar.width / 2, 480, 1e-6);
    EXPECT_NEAR(bar.y + bar.height / 2, 540, 1e-6);

    // The horizontal bar lies on top where they cross.
    lines->setValue(QStringLiteral("inputHorizontalLineWidth"), 0.01);
    lines->setValue(QStringLiteral("inputHorizontalLineColor"), QVariant::fromValue(Color(1, 0, 0, 1)));
    lines->setValue(QStringLiteral("inputVerticalLineAngle"), 0.0);
    const std::vector<float> crossing = render(apply(*lines, input), Rect(480, 540, 1, 1));
    EXPECT_EQ(crossing[0], 1.0f);
}

} // namespace
} // namespace looksandlinestest
