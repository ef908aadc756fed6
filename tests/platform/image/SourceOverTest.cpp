// The compositor's source-over filter: its registration and the composite.
#include "ColorToneTestSupport.h"

#include "platform/image/FilterRegistry.h"

// Named after the file: unity builds compile it together with its neighbours.
namespace sourceovertest {

using namespace colortonetest;

TEST(SourceOver, RegisteredWithItsAttributesAndNoPanel)
{
    auto f = Filter::filterWithName("SourceOver");
    ASSERT_TRUE(f);
    const QVariantMap attributes = f->attributes();
    EXPECT_EQ(attributes.value(kCIAttributeFilterName).toString(), "SourceOver");
    EXPECT_EQ(attributes.value(kCIAttributeFilterDisplayName).toString(), "Source Over");
    EXPECT_EQ(FilterRegistry::classAttributes("SourceOver").value(kCIAttributeFilterCategories).toStringList(),
              (QStringList{kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage}));
    EXPECT_EQ(f->customAttributes(), (QVariantMap{{kCIAttributeFilterName, "SourceOver"},
                                                  {kCIAttributeFilterDisplayName, "Source Over"}}));
    EXPECT_TRUE(f->outputImage().isNull());
}

// Opaque image → the image; clear → the background; outside a smaller image → the background;
// the output keeps the background's extent.
TEST(SourceOver, LaysTheImageOverTheBackground)
{
    const Rect frame(0, 0, 12, 8);
    const Image background = imagetest::patternImage(frame);
    struct Case {
        const char *what;
        Pixel colour;
        Rect extent;
    };
    const Case cases[] = {
        {"opaque", {0.2f, 0.4f, 0.6f, 1}, frame},
        {"clear", {0, 0, 0, 0}, frame},
        {"half, smaller", {0.25f, 0.25f, 0, 0.5f}, Rect(3, 2, 4, 4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Image over = apply("SourceOver", {{"inputImage", v(solid(c.colour, c.extent))}, {"inputBackgroundImage", v(background)}});
        EXPECT_EQ(over.extent(), frame);
        const auto r = imagetest::render(over, Rect(-2, -2, 16, 12));
        for (int y = -2; y < 10; ++y)
            for (int x = -2; x < 14; ++x) {
                const Pixel got = r.at(x, y);
                Pixel expected{0, 0, 0, 0};
                if (frame.contains(Point{x + 0.5, y + 0.5})) {
                    expected = imagetest::patternAt(x, y);
                    if (c.extent.contains(Point{x + 0.5, y + 0.5}))
                        for (size_t k = 0; k < 4; ++k) // the colour is straight; the composite premultiplied
                            expected[k] = c.colour[k] * (k < 3 ? c.colour[3] : 1) + expected[k] * (1 - c.colour[3]);
                }
                for (size_t k = 0; k < 4; ++k)
                    ASSERT_NEAR(got[k], expected[k], 1e-6) << x << "," << y;
            }
    }
}

} // namespace sourceovertest
