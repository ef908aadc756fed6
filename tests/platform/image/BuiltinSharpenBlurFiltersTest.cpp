/*
 * Runs the built-in median, box blur, sharpening, noise reduction, edge, comic and
 * highlight-shadow filters on small synthetic images and checks the rendered floats. Inputs are
 * mainly solid colours, composited steps and patterns computed per pixel by a kernel. Results are
 * compared with values worked out by hand, with the unfiltered input or with a direct
 * recomputation. Two tests also render again with one thread and one-row strips and demand exactly
 * equal data, so a filter's arithmetic must not depend on how the work is divided.
 */
#include "ColorToneTestSupport.h"

#include "platform/image/KernelMath.h"

#include <cmath>

// Named after the file: unity builds compile it together with its neighbours.
namespace builtinsharpenblurfilterstest {

using namespace colortonetest;

namespace {

// Opaque: `left` for x < split, `right` from there on.
Image step(const Rect &extent, int split, float left, float right)
{
    // split is an absolute x, so the crop is split - extent.x wide: with x = 0 and split = 12,
    // columns 0 to 11 are left and column 12 is the first right one.
    return solid({left, left, left, 1}, extent)
        .imageByCroppingToRect(Rect(extent.x, extent.y, split - extent.x, extent.height))
        .imageByCompositingOverImage(solid({right, right, right, 1}, extent));
}

// 0.5 grey with ±0.01 in a fixed checkered pattern.
Image noisyGrey(const Rect &extent)
{
    static const auto kernel = ColorKernel::create(QStringLiteral("noise"), [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            // Built on s.x + i and s.y, so the pattern stays put however rows are cut into spans.
            // Along row 0 the remainders run 0, 3, 2, 1, giving +, -, -, +: any four neighbours in
            // a row average 0.5. Coordinates must not be negative, since % would then give
            // negative remainders.
            const float g = 0.5f + ((((s.x + i) * 3 + s.y * 5) % 4) < 2 ? 0.01f : -0.01f);
            s.out[4 * i] = s.out[4 * i + 1] = s.out[4 * i + 2] = g;
            s.out[4 * i + 3] = 1;
        }
    });
    return kernel->applyWithExtent(extent, {});
}

// Root mean square distance of the red channel from 0.5; red is enough because the inputs are
// grey. The untouched noise gives 0.01. The data must not be empty, or the division is 0 / 0.
double deviationFromHalf(const std::vector<float> &rgba)
{
    double sum = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
        sum += (rgba[i] - 0.5) * (rgba[i] - 0.5);
    return std::sqrt(sum / double(rgba.size() / 4));
}

} // namespace

TEST(SharpenBlurBuiltins, MedianRemovesALoneWhitePixel)
{
    const Rect rect(0, 0, 9, 9);
    const Image dot = solid({1, 1, 1, 1}, Rect(4, 4, 1, 1)).imageByCompositingOverImage(solid({0, 0, 0, 1}, rect));
    const Image out = apply("CIMedianFilter", {{"inputImage", v(dot)}});
    EXPECT_EQ(out.extent(), rect);
    // One pixel in from the border, so the treatment of the image's edge plays no part.
    const auto r = imagetest::render(out, Rect(1, 1, 7, 7));
    for (size_t i = 0; i < r.data.size(); i += 4)
        EXPECT_EQ(r.data[i], 0.0f);
    EXPECT_EQ(r.at(4, 4)[3], 1.0f);
}

TEST(SharpenBlurBuiltins, BoxBlurSpreadsAPixelEvenly)
{
    const Image dot = solid({1, 1, 1, 1}, Rect(10, 10, 1, 1));
    const Image out = apply("CIBoxBlur", {{"inputImage", v(dot)}, {"inputRadius", 2.0}});
    // The extent grows by the radius on each side: 10 - 2 = 8, and 1 + 2 × 2 = 5 wide.
    EXPECT_EQ(out.extent(), Rect(8, 8, 5, 5));
    const auto r = imagetest::render(out, Rect(7, 7, 7, 7));
    for (int y = 7; y < 14; ++y)
        for (int x = 7; x < 14; ++x) {
            // The white pixel falls into the window of 25 output pixels, each getting 1/25 = 0.04
            // in alpha too. The ring rendered around them must stay empty.
            const bool inside = x >= 8 && x <= 12 && y >= 8 && y <= 12;
            for (size_t c = 0; c < 4; ++c)
                EXPECT_NEAR(r.at(x, y)[c], inside ? 1.0f / 25 : 0.0f, 1e-6f) << x << "," << y;
        }
    // Strip layout does not change the bits.
    const Image card = apply("CIBoxBlur", {{"inputImage", v(colourCard())}, {"inputRadius", 3.0}});
    const Rect all(-3, -3, 22, 14);
    // Exact equality: a sum whose rounding depended on where a strip starts would fail here.
    EXPECT_EQ(imagetest::render(card, all).data,
              imagetest::render(card, all, imagetest::unmanaged({{"OmbrelRenderThreadCount", 1}, {"OmbrelRenderStripHeight", 1}})).data);
}

TEST(SharpenBlurBuiltins, SharpeningLeavesAFlatImageFlat)
{
    const Rect rect(0, 0, 24, 24);
    const Image flat = solid({0.3f, 0.5f, 0.7f, 1}, rect);
    for (const char *name : {"CIUnsharpMask", "CISharpenLuminance", "CINoiseReduction"}) {
        const auto r = imagetest::render(apply(name, {{"inputImage", v(flat)}}), rect);
        // The whole rectangle is compared, so a blur that mixed in transparency from outside would
        // show up at the borders.
        EXPECT_LE(maxDifference(r.data, imagetest::render(flat, rect).data), 1e-5f) << name;
    }
    // A step is sharpened: overshoot on both sides.
    const Image edge = step(rect, 12, 0.25f, 0.75f);
    const auto s = imagetest::render(apply("CIUnsharpMask", {{"inputImage", v(edge)}, {"inputIntensity", 1.0}}), rect);
    EXPECT_LT(s.at(11, 12)[0], 0.25f - 0.01f);
    EXPECT_GT(s.at(12, 12)[0], 0.75f + 0.01f);
}

TEST(SharpenBlurBuiltins, NoiseReductionSmoothsNoiseAndKeepsEdges)
{
    const Rect rect(0, 0, 32, 32);
    const Image noisy = noisyGrey(rect);
    const double before = deviationFromHalf(imagetest::render(noisy, rect).data);
    const double after = deviationFromHalf(imagetest::render(apply("CINoiseReduction", {{"inputImage", v(noisy)}}), rect).data);
    // The noise starts at 0.01, so less than 0.007 may remain.
    EXPECT_LT(after, before * 0.7);
    const Image edge = step(rect, 16, 0.25f, 0.75f);
    const auto kept = imagetest::render(apply("CINoiseReduction", {{"inputImage", v(edge)}}), rect);
    // A plain 3 × 3 mean would take three of nine pixels from across the step and shift the
    // columns beside it by 0.5 / 3, about 0.17.
    EXPECT_LE(maxDifference(kept.data, imagetest::render(edge, rect).data), 0.05f);
}

// Each pixel the mean of those of its 3 × 3 neighbours (edges repeated) whose luma is within
// the noise level of its own, checked pixel by pixel on a frame wider than the pieces a row
// is cut into, off the origin, half translucent, with some neighbours in and some out.
TEST(SharpenBlurBuiltins, NoiseReductionIsTheMeanOfItsLikeNeighbours)
{
    const Rect rect(3, 2, 300, 5);
    static const auto kernel = ColorKernel::create(QStringLiteral("steps"), [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            const int x = s.x + i;
            // Five greys 0.015 apart. In the opaque part one step changes luma by about 0.014 and
            // two by 0.029, so only adjacent greys are within 0.02. Alpha 0.6 scales the
            // premultiplied values, and there two steps, about 0.017, still count as alike.
            const float g = 0.5f + 0.015f * float((x * 7 + s.y * 13) % 5 - 2), a = x < 150 ? 1.0f : 0.6f;
            float *o = s.out + 4 * i;
            o[0] = 0.9f * g * a, o[1] = g * a, o[2] = (0.7f * g + 0.1f) * a, o[3] = a;
        }
    });
    const Image input = kernel->applyWithExtent(rect, {});
    const float level = 0.02f;
    // Sharpness is 0 so that the plain mean is the whole expected result.
    const Image out = apply("CINoiseReduction", {{"inputImage", v(input)}, {"inputNoiseLevel", double(level)},
                                                 {"inputSharpness", 0.0}});
    // One pixel of margin for the neighbours of border pixels; the clamped input fills it with
    // repeated edges.
    const Rect around = rect.insetBy(-1, -1);
    const auto source = imagetest::render(input.imageByClampingToExtent(), around);
    const auto got = imagetest::render(out, rect);
    const auto luma = [](const imagetest::Pixel &p) { return kernelmath::luma709(p[0], p[1], p[2]); };
    int left = 0;
    float worst = 0;
    for (int y = int(rect.y); y < int(rect.maxY()); ++y)
        for (int x = int(rect.x); x < int(rect.maxX()); ++x) {
            const float centre = luma(source.at(x, y));
            float sum[4] = {0, 0, 0, 0}, n = 0;
            for (int j = -1; j <= 1; ++j)
                for (int k = -1; k <= 1; ++k) {
                    const imagetest::Pixel p = source.at(x + k, y + j);
                    // The centre is always counted, so n is at least 1 when the sum is divided.
                    if (!(std::fabs(luma(p) - centre) < level) && (j || k)) {
                        ++left;
                        continue;
                    }
                    for (int c = 0; c < 4; ++c)
                        sum[c] += p[size_t(c)];
                    n += 1;
                }
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::fabs(got.at(x, y)[size_t(c)] - sum[c] / n));
        }
    EXPECT_LE(worst, 1e-6f);
    // Guards against a vacuous pass: if every neighbour were alike, an ordinary 3 × 3 mean would
    // satisfy the check above. There are 1500 × 8 = 12000 comparisons in all.
    EXPECT_GT(left, 1000) << "some neighbours are left out";
    EXPECT_EQ(got.data, imagetest::render(out, rect, imagetest::unmanaged({{"OmbrelRenderThreadCount", 1},
                                                                             {"OmbrelRenderStripHeight", 1}})).data);
}

TEST(SharpenBlurBuiltins, EdgeWorkDrawsWhiteEdgesOnBlack)
{
    const Rect rect(0, 0, 32, 16);
    const auto flat = imagetest::render(apply("CIEdgeWork", {{"inputImage", v(solid({0.6f, 0.6f, 0.6f, 1}, rect))}}), rect);
    for (size_t i = 0; i < flat.data.size(); i += 4) {
        EXPECT_EQ(flat.data[i], 0.0f);
        EXPECT_EQ(flat.data[i + 3], 1.0f);
    }
    const auto line = imagetest::render(apply("CIEdgeWork", {{"inputImage", v(step(rect, 16, 0.2f, 0.8f))}}), rect);
    // Both columns touching the step turn white, while columns 2 and 29, each 13 away from them,
    // stay black.
    EXPECT_EQ(line.at(16, 8)[0], 1.0f);
    EXPECT_EQ(line.at(15, 8)[0], 1.0f);
    EXPECT_EQ(line.at(2, 8)[0], 0.0f);
    EXPECT_EQ(line.at(29, 8)[0], 0.0f);
}

TEST(SharpenBlurBuiltins, ComicEffectPosterisesAndOutlines)
{
    const Rect rect(0, 0, 32, 16);
    const auto out = imagetest::render(apply("CIComicEffect", {{"inputImage", v(step(rect, 16, 0.1f, 0.9f))}}), rect);
    EXPECT_NEAR(out.at(4, 8)[0], 0.0f, 1e-6f); // ⌊0.6⌋ / 5
    // By the same rule 0.9 × 6 = 5.4, and ⌊5.4⌋ / 5 = 1.
    EXPECT_NEAR(out.at(28, 8)[0], 1.0f, 1e-6f);
    // Column 16 is on the bright side and would be 1 without the outline.
    EXPECT_EQ(out.at(16, 8)[0], 0.0f); // the outline
    EXPECT_EQ(out.at(16, 8)[3], 1.0f);
}

TEST(SharpenBlurBuiltins, HighlightShadowLiftsShadowsAndCompressesHighlights)
{
    const Rect rect(0, 0, 8, 8);
    // Filters a flat grey and returns the red of a central pixel; the given values are copied
    // before the image is added.
    auto adjust = [&](float grey, const QVariantMap &values) {
        QVariantMap all = values;
        all.insert(QStringLiteral("inputImage"), v(solid({grey, grey, grey, 1}, rect)));
        return pixelOf(apply("CIHighlightShadowAdjust", all), 4, 4)[0];
    };
    EXPECT_GT(adjust(0.1f, {{"inputShadowAmount", 1.0}}), 0.15f);
    EXPECT_LT(adjust(0.1f, {{"inputShadowAmount", -1.0}}), 0.08f);
    // Each amount must leave the other end of the range alone: shadows barely move 0.9, and
    // highlights barely move 0.1.
    EXPECT_NEAR(adjust(0.9f, {{"inputShadowAmount", 1.0}}), 0.9f, 1e-3f);
    EXPECT_LT(adjust(0.9f, {{"inputHighlightAmount", 0.3}, {"inputRadius", 3.0}}), 0.8f);
    EXPECT_NEAR(adjust(0.1f, {{"inputHighlightAmount", 0.3}}), 0.1f, 1e-3f);
}

} // namespace builtinsharpenblurfilterstest
