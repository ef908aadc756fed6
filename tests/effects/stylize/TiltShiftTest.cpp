// The tilt-shift blend: its mask of two ramps, the hard steps where a ramp's lines meet,
// and a blur that changes the soft picture only.

#include "StylizeTestSupport.h"

#include "effects/stylize/TiltShiftFilter.h"

namespace tiltshifttest {
namespace {

using namespace stylizetest;

// The mask's green at the centres of the rows `ys` of a frame 1080 high.
std::vector<float> maskAt(const TiltShiftFilter &tilt, std::initializer_list<int> ys)
{
    std::vector<float> values;
    const Image mask = tilt.mask(1080);
    for (int y : ys)
        values.push_back(render(mask, Rect(0, y, 1, 1))[1]);
    return values;
}

TEST(TiltShift, TheMaskRampsToTheTransitionLine)
{
    auto tilt = madeAs<TiltShiftFilter>("TiltShiftFilter");
    const std::vector<float> m = maskAt(*tilt, {200, 405, 540, 675, 900});
    const float expected[] = {1, 0.5f, 0, 0.5f, 1};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(m[i], expected[i], 0.01) << i;

    // The lower line above the transition line: fully blurred right up to it.
    tilt->setValue(QStringLiteral("inputBottomRadius"), 0.5);
    tilt->setValue(QStringLiteral("inputTransitionRadius"), 0.25);
    const std::vector<float> step = maskAt(*tilt, {0, 268, 269, 271});
    EXPECT_EQ(step[0], 1.0f);
    EXPECT_EQ(step[1], 1.0f);
    EXPECT_EQ(step[2], 1.0f);
    EXPECT_LT(step[3], 0.01f);
    // The upper line on the transition line: a step the other way.
    tilt->setValue(QStringLiteral("inputTopRadius"), 0.25);
    const std::vector<float> upper = maskAt(*tilt, {269, 271, 1000});
    EXPECT_EQ(upper[0], 1.0f);
    EXPECT_EQ(upper[1], 1.0f);
    EXPECT_EQ(upper[2], 1.0f);
}

TEST(TiltShift, BlurChangesOnlyTheSoftPicture)
{
    auto soft = madeAs<TiltShiftFilter>("TiltShiftFilter");
    auto softer = madeAs<TiltShiftFilter>("TiltShiftFilter");
    soft->setValue(QStringLiteral("inputBlur"), 2.0);
    softer->setValue(QStringLiteral("inputBlur"), 15.0);
    const Rect column(0, 0, 1, 1080);
    EXPECT_EQ(render(soft->mask(1080), column), render(softer->mask(1080), column));

    // On the transition line the frame stays sharp; far from it, it is blurred; the edges
    // do not darken and the frame keeps its size.
    const Rect frame(0, 0, 64, 108);
    const Image input = ramps(frame);
    const Image out = apply(*softer, input);
    EXPECT_EQ(out.extent(), frame);
    const std::vector<float> in = render(input, frame), blurred = render(out, frame);
    EXPECT_NEAR(pixel(blurred, frame, 10, 54)[0], pixel(in, frame, 10, 54)[0], 0.02);
    EXPECT_NEAR(pixel(blurred, frame, 0, 0)[3], 1.0f, 1e-6);
    EXPECT_TRUE(apply(*softer, Image()).isNull());
}

// The blend taken inside the blur, row by row, gives the pixels of the pictures it stands
// for: the clamped frame blurred, and blended with the clamped frame through the mask.
TEST(TiltShift, TheBlendInsideTheBlurIsTheBlendOfThePictures)
{
    const Rect frame(0, 0, 96, 150);
    const Image input = ramps(frame);
    auto tilt = madeAs<TiltShiftFilter>("TiltShiftFilter");
    const struct
    {
        double bottom, transition, top, blur;
    } cases[] = {{0.25, 0.5, 0.75, 10}, {0.5, 0.25, 0.9, 2}, {0.1, 0.6, 0.6, 15}, {0.3, 0.4, 0.5, 4.7}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.blur);
        tilt->setValue(QStringLiteral("inputBottomRadius"), c.bottom);
        tilt->setValue(QStringLiteral("inputTransitionRadius"), c.transition);
        tilt->setValue(QStringLiteral("inputTopRadius"), c.top);
        tilt->setValue(QStringLiteral("inputBlur"), c.blur);
        const Image extended = input.imageByClampingToExtent();
        const Image soft = builtIn("CIGaussianBlur", {{"inputImage", QVariant::fromValue(extended)}, {"inputRadius", c.blur}});
        const Image blended = builtIn("CIBlendWithMask", {{"inputImage", QVariant::fromValue(soft)},
                                                          {"inputBackgroundImage", QVariant::fromValue(extended)},
                                                          {"inputMaskImage", QVariant::fromValue(tilt->mask(frame.height))}});
        // Strips of several heights: the rows of a strip take their weights from the mask.
        for (int strip : {0, 7, 64}) {
            QVariantMap options{{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()}};
            if (strip > 0)
                options.insert(QStringLiteral("OmbrelRenderStripHeight"), strip);
            RenderContext context(options);
            EXPECT_EQ(context.renderToFloat(apply(*tilt, input), frame),
                      context.renderToFloat(blended.imageByCroppingToRect(frame), frame))
                << strip;
        }
    }
}

} // namespace
} // namespace tiltshifttest
