/*
 * Tests a two-image blend whose weight runs from the second image at 0 to the first at 1. One test
 * creates the filter by name and reads what it advertises; the others construct it directly, set
 * values by key and take the output image. Flat colours go in and single pixels are read back as
 * floats, so each expected channel can be worked out by hand.
 */
#include <gtest/gtest.h>

#include "effects/preview/MixFilter.h"

#include "platform/image/FilterRegistry.h"
#include "platform/image/RenderContext.h"

#include <cmath>

namespace {

Image solid(double r, double g, double b, const Rect &rect)
{
    return Image::imageWithColor(Color(r, g, b, 1)).imageByCroppingToRect(rect);
}

// The working-space values of one pixel (no colour management).
std::array<float, 4> pixelAt(const Image &image, double x, double y)
{
    RenderContext context({{QStringLiteral("kCIContextWorkingColorSpace"), QVariant()}});
    const std::vector<float> px = context.renderToFloat(image, Rect(x, y, 1, 1));
    // No expectation here uses -1, so a render that gives too few values fails instead of passing
    // as black.
    if (px.size() < 4)
        return {-1, -1, -1, -1};
    return {px[0], px[1], px[2], px[3]};
}

// The two image inputs that the other tests set by key stay out of inputKeys.
TEST(MixFilterTest, AdvertisesOnlyItsWeightWithTheDocumentedAttributes)
{
    MixFilter::registerFilter();
    const std::unique_ptr<Filter> filter = Filter::filterWithName("MixFilter");
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->inputKeys(), QStringList{"inputMix"});

    const QVariantMap custom = filter->customAttributes();
    EXPECT_EQ(custom.value(kCIAttributeFilterName).toString(), "MixFilter");
    EXPECT_EQ(custom.value(kCIAttributeFilterDisplayName).toString(), "Mix Filter");
    const QVariantMap mix = custom.value("inputMix").toMap();
    EXPECT_EQ(mix.value(kCIAttributeType).toString(), kCIAttributeTypeScalar);
    EXPECT_EQ(mix.value(kCIAttributeDisplayName).toString(), "Mix");
    EXPECT_EQ(mix.value(kCIAttributeMin).toDouble(), 0.0);
    EXPECT_EQ(mix.value(kCIAttributeMax).toDouble(), 1.0);
    EXPECT_EQ(mix.value(kCIAttributeSliderMin).toDouble(), 0.0);
    EXPECT_EQ(mix.value(kCIAttributeSliderMax).toDouble(), 1.0);
    EXPECT_EQ(mix.value(kCIAttributeDefault).toDouble(), 1.0);
    EXPECT_EQ(mix.value(kCIAttributeIdentity).toDouble(), 1.0);

    EXPECT_EQ(FilterRegistry::classAttributes("MixFilter").value(kCIAttributeFilterDisplayName).toString(),
              "Mix Filter");
    // 0.3 differs from the default, so reading 1.0 afterwards shows that setDefaults wrote the
    // value.
    filter->setValue("inputMix", 0.3);
    filter->setDefaults();
    EXPECT_EQ(filter->numberForKey("inputMix"), 1.0);
}

// Red comes out as the weight and blue as one minus it: 0.25 gives 0.25 and 0.75. The weight is
// not clamped to the advertised 0 to 1, so 1.5 extrapolates to 1.5 and -0.5.
TEST(MixFilterTest, WeightSelectsOrBlendsInsideTheFirstImagesExtent)
{
    const Rect small(0, 0, 4, 4);
    // Spans -4 to 12 on both axes, so (8, 8) lies inside image 1 but outside image 0.
    const Rect large(-4, -4, 16, 16);
    struct Case
    {
        double mix;
        float red;
        float blue;
    };
    // image 0 red, image 1 blue.
    const Case cases[] = {{1.0, 1.0f, 0.0f}, {0.0, 0.0f, 1.0f}, {0.25, 0.25f, 0.75f}, {1.5, 1.5f, -0.5f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mix);
        MixFilter filter;
        filter.setValue("inputImage0", QVariant::fromValue(solid(1, 0, 0, small)));
        filter.setValue("inputImage1", QVariant::fromValue(solid(0, 0, 1, large)));
        filter.setValue("inputMix", c.mix);
        const Image out = filter.outputImage();
        ASSERT_FALSE(out.isNull());
        EXPECT_EQ(out.extent().x, small.x);
        EXPECT_EQ(out.extent().width, small.width);
        EXPECT_EQ(out.extent().height, small.height);
        const auto inside = pixelAt(out, 1, 1);
        EXPECT_NEAR(inside[0], c.red, 1e-5);
        EXPECT_NEAR(inside[2], c.blue, 1e-5);
        // Image 1 reaches further, but only image 0's extent is defined.
        const auto outside = pixelAt(out, 8, 8);
        EXPECT_EQ(outside[3], 0.0f);
        EXPECT_EQ(outside[2], 0.0f);
    }
}

// Both images are required. Storing an invalid QVariant clears an image set earlier, so the same
// filter goes from null to valid and back.
TEST(MixFilterTest, MissingImageGivesNoOutput)
{
    MixFilter filter;
    filter.setValue("inputImage0", QVariant::fromValue(solid(1, 0, 0, Rect(0, 0, 2, 2))));
    EXPECT_TRUE(filter.outputImage().isNull());
    filter.setValue("inputImage1", QVariant::fromValue(solid(0, 1, 0, Rect(0, 0, 2, 2))));
    EXPECT_FALSE(filter.outputImage().isNull());
    filter.setValue("inputImage0", QVariant());
    EXPECT_TRUE(filter.outputImage().isNull());
}

} // namespace
