#include "ImageCoreTestSupport.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace imagetest;

namespace {

TEST(ImageNeighbourhood, GaussianBlurOfAOnePixelLine)
{
    // A white horizontal line one pixel high; its blurred profile is the kernel itself.
    const Image line = Image::imageWithColor(Color(1, 1, 1, 1)).imageByCroppingToRect(Rect(0, 20, 100, 1));
    const Image blurred = line.imageByApplyingGaussianBlur(2);
    EXPECT_EQ(blurred.extent(), Rect(-6, 14, 112, 13)) << "grows by 3σ each side";
    const Rendered r = render(blurred, Rect(50, 10, 1, 21));
    double sum = 0;
    for (int y = 10; y < 31; ++y)
        sum += r.at(50, y)[0];
    EXPECT_NEAR(r.at(50, 20)[0], 0.1995, 0.001);
    EXPECT_NEAR(sum, 1.0, 1e-3);
    EXPECT_NEAR(r.at(50, 19)[0], r.at(50, 21)[0], 1e-7) << "symmetric";
    EXPECT_EQ(r.at(50, 10)[0], 0.0f) << "nothing beyond the radius";
}

TEST(ImageNeighbourhood, BlurIdentityAndBadSigmas)
{
    // Deviations too small to give a neighbour any weight a float holds leave the picture as
    // it is: a denormal one made the centre's weight 0/0, a NaN in every pixel.
    const Image in = patternImage(Rect(0, 0, 4, 4));
    for (double sigma : {0.0, -3.0, std::nan(""), double(INFINITY), 1e-310, 1e-200, 0.05})
        EXPECT_EQ(in.imageByApplyingGaussianBlur(sigma), in) << sigma;
}

// The largest difference, in red and alpha, between the blur of an opaque white square `at`
// on transparency and the exact blur computed here in double precision with the exact
// path's weights (3σ a side, summing to one): the product of two one-dimensional sums.
double worstBlurError(double sigma, const Image &square, const Rect &at)
{
    const int radius = int(std::ceil(3 * sigma));
    std::vector<double> weight(size_t(radius) + 1);
    double sum = 0;
    for (int k = 0; k <= radius; ++k) {
        weight[size_t(k)] = std::exp(-double(k) * k / (2 * sigma * sigma));
        sum += k == 0 ? weight[0] : 2 * weight[size_t(k)];
    }
    const auto along = [&](int from, int count, int at) {
        double s = 0;
        for (int i = std::max(from, at - radius); i < std::min(from + count, at + radius + 1); ++i)
            s += weight[size_t(std::abs(i - at))];
        return s / sum;
    };
    const Image blurred = square.imageByApplyingGaussianBlur(sigma);
    const Rect e = blurred.extent();
    const Rendered r = render(blurred, e);
    std::vector<double> across;
    for (int x = int(e.x); x < int(e.maxX()); ++x)
        across.push_back(along(int(at.x), int(at.width), x));
    double worst = 0;
    for (int y = int(e.y); y < int(e.maxY()); ++y) {
        const double up = along(int(at.y), int(at.height), y);
        for (int x = int(e.x); x < int(e.maxX()); ++x) {
            const double want = across[size_t(x - int(e.x))] * up;
            const Pixel p = r.at(x, y);
            worst = std::max({worst, std::abs(p[0] - want), std::abs(p[3] - want)});
        }
    }
    return worst;
}

TEST(ImageNeighbourhood, WideBlursRunSmallAndStayCloseToTheExactBlur)
{
    // Up to a deviation of 16 the blur is exact; past it the picture is made smaller, blurred
    // and enlarged again. A hard-edged square shows the difference most.
    const Rect at(40, 30, 60, 50);
    const Image square = Image::imageWithColor(Color(1, 1, 1, 1)).imageByCroppingToRect(at);
    const double switchSigma = 16;
    const struct
    {
        double sigma, tolerance;
    } cases[] = {{2.5, 1e-6}, {switchSigma, 1e-6}, {std::nextafter(switchSigma, 100.0), 1e-3}, {40, 1e-3}, {100, 1e-3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sigma);
        const double radius = std::ceil(3 * c.sigma);
        EXPECT_EQ(square.imageByApplyingGaussianBlur(c.sigma).extent(), at.insetBy(-radius, -radius));
        EXPECT_LE(worstBlurError(c.sigma, square, at), c.tolerance);
    }
    // Either side of the switch the results meet, as closely as the exact blur's own do where
    // 3σ passes a whole pixel (here from 48 to 49: the weights' sum takes in two more taps).
    const Rect whole = at.insetBy(-60, -60);
    const Rendered exact = render(square.imageByApplyingGaussianBlur(switchSigma), whole);
    const Rendered small = render(square.imageByApplyingGaussianBlur(std::nextafter(switchSigma, 100.0)), whole);
    double worst = 0;
    for (size_t i = 0; i < exact.data.size(); ++i)
        worst = std::max(worst, double(std::abs(exact.data[i] - small.data[i])));
    EXPECT_LE(worst, 2e-3);
}

// Rows are blurred in bands of a strip, eight or two at a time where a band allows, and along
// a row whole vectors of pixels at a time up to its last few; a pixel's bits never depend on
// whether its row was grouped, nor with which, nor on where its row starts or ends.
TEST(ImageNeighbourhood, ExactBlurGivesTheSameBitsForAnyStrips)
{
    const Rect rect(0, 0, 90, 70);
    for (double sigma : {0.4, 4.5}) {
        SCOPED_TRACE(sigma);
        const Image blurred = patternImage(rect).imageByApplyingGaussianBlur(sigma);
        const std::vector<float> whole = render(blurred, rect, unmanaged({{"OmbrelRenderStripHeight", 4096}})).data;
        for (int strip : {1, 2, 7, 9, 16, 17})
            EXPECT_TRUE(render(blurred, rect, unmanaged({{"OmbrelRenderStripHeight", strip}})).data == whole) << strip;
        for (int x : {1, 13, 33, 50}) {
            const Rendered right = render(blurred, Rect(x, 0, 90 - x, 70));
            bool same = true;
            for (int y = 0; y < 70; ++y)
                for (int i = x; i < 90; ++i)
                    same = same && std::memcmp(right.at(i, y).data(), &whole[(size_t(y) * 90 + size_t(i)) * 4], 16) == 0;
            EXPECT_TRUE(same) << x;
        }
    }
}

// The weights of a blur sum a picture of ones to exactly one in each pass: the inside of an
// opaque picture stays opaque, with its colours' sums as they were, and not a hair below
// one (which a reader of straight colours would divide out of every pixel).
TEST(ImageNeighbourhood, TheInsideOfAnOpaquePictureStaysOpaqueWhenBlurred)
{
    const Rect rect(0, 0, 240, 150);
    const Image opaque = patternImage(rect);
    for (double sigma : {0.6, 1.5, 2.5, 4.0, 7.3, 12.0, 16.0}) {
        SCOPED_TRACE(sigma);
        const double reach = std::ceil(3 * sigma);
        const Rect inside = rect.insetBy(reach, reach);
        const Rendered r = render(opaque.imageByApplyingGaussianBlur(sigma), inside);
        int notOpaque = 0;
        for (int y = int(inside.y); y < int(inside.maxY()); ++y)
            for (int x = int(inside.x); x < int(inside.maxX()); ++x)
                notOpaque += r.at(x, y)[3] != 1.0f;
        EXPECT_EQ(notOpaque, 0);
        // Outside the inside, the border fades as before.
        EXPECT_LT(render(opaque.imageByApplyingGaussianBlur(sigma), Rect(0, 0, 1, 1)).at(0, 0)[3], 1.0f);
    }
}

TEST(ImageNeighbourhood, TheWidestBlurOfAFullHdPictureNeedsLittleScratch)
{
    // A deviation of 2000 (the largest taken) read 3σ around every strip: gigabytes of
    // scratch per strip. Made small first, a part of it needs what a narrow blur does.
    const Image in = patternImage(Rect(0, 0, 1920, 1080));
    RenderContext context(unmanaged());
    RenderStatistics stats;
    const std::vector<float> out =
        context.renderToFloat(in.imageByApplyingGaussianBlur(2000), Rect(928, 508, 64, 64), {}, &stats);
    ASSERT_EQ(out.size(), size_t(64 * 64 * 4));
    EXPECT_LE(stats.largestIntermediateBytes, uint64_t(32) << 20);
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v) && v >= 0 && v <= 1);
}

TEST(ImageNeighbourhood, LanczosHalvesACheckerboardToGrey)
{
    const auto checker = ColorKernel::create("checker", [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            const float v = ((s.x + i + s.y) & 1) ? 1.0f : 0.0f;
            s.out[4 * i] = s.out[4 * i + 1] = s.out[4 * i + 2] = v;
            s.out[4 * i + 3] = 1;
        }
    });
    const Image board = checker->applyWithExtent(Rect(0, 0, 64, 64), {});
    const Image half = board.imageByApplyingLanczosScale(0.5, 1);
    EXPECT_EQ(half.extent(), Rect(0, 0, 32, 32));
    const Rendered r = render(half, Rect(0, 0, 32, 32));
    for (int y = 4; y < 28; y += 3)
        for (int x = 4; x < 28; x += 5)
            EXPECT_NEAR(r.at(x, y)[0], 0.5, 0.02) << x << "," << y;
    EXPECT_EQ(board.imageByApplyingLanczosScale(0.5, 2).extent(), Rect(0, 0, 64, 32));
    EXPECT_TRUE(board.imageByApplyingLanczosScale(0, 1).extent().isEmpty());
}

TEST(ImageNeighbourhood, LanczosUpscaleOfAConstantStaysConstant)
{
    const Image flat = Image::imageWithColor(Color(0.3, 0.6, 0.9, 1)).imageByCroppingToRect(Rect(0, 0, 20, 20));
    const Rendered r = render(flat.imageByApplyingLanczosScale(1.7, 1), Rect(10, 10, 10, 10));
    for (int y = 10; y < 20; ++y)
        EXPECT_NEAR(r.at(15, y)[1], 0.6, 1e-5);
}

} // namespace
