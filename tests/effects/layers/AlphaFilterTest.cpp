// "Black to Alpha": black becomes transparent, the rest keeps its look over any frame.

#include "effects/layers/AlphaFilter.h"
#include "support/ImageTestSupport.h"

#include <gtest/gtest.h>

namespace alphafiltertest {
namespace {

TEST(AlphaFilter, BlackBecomesTransparentAndTheExtentStays)
{
    // Made through the class, whatever the name; never registered by the window.
    const auto alpha = AlphaFilter::filterWithName(QStringLiteral("anything"));
    ASSERT_TRUE(alpha);
    EXPECT_NE(AlphaFilter::filterWithName(QString()).get(), alpha.get());

    const Rect extent(3, 5, 8, 2);
    const Image black = Image::imageWithColor(Color(0, 0, 0, 1)).imageByCroppingToRect(extent);
    const Image grey = Image::imageWithColor(Color(0.5, 0.25, 0.1, 1)).imageByCroppingToRect(extent);
    const Image blackOut = imagetest::apply(*alpha, black);
    EXPECT_EQ(blackOut.extent(), extent);
    EXPECT_EQ(imagetest::render(blackOut, Rect(3, 5, 1, 1)), (std::vector<float>{0, 0, 0, 0}));

    // A colour as opaque as its brightest component; laid over black it is what it was.
    const auto out = imagetest::render(imagetest::apply(*alpha, grey), Rect(3, 5, 1, 1));
    EXPECT_NEAR(out[3], 0.5f, 1e-6);
    const Image overBlack =
        imagetest::apply(*alpha, grey).imageByCompositingOverImage(black);
    EXPECT_LT(imagetest::maxDifference(imagetest::render(overBlack, extent), imagetest::render(grey, extent)), 1e-5f);

    alpha->setValue(kCIInputImageKey, QVariant());
    EXPECT_TRUE(alpha->outputImage().isNull());
}

} // namespace
} // namespace alphafiltertest
