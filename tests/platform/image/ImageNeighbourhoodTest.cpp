#include "ImageCoreTestSupport.h"

#include <cmath>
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
    const Image in = patternImage(Rect(0, 0, 4, 4));
    for (double sigma : {0.0, -3.0, std::nan(""), double(INFINITY)})
        EXPECT_EQ(in.imageByApplyingGaussianBlur(sigma), in) << sigma;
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
