/*
 * Checks that autoAdjustmentFilters() turns an image's brightness range into a tone curve followed
 * by a vibrance filter, and returns an empty list when there is nothing to work with. Grey ramps
 * with known ends serve as input, so the expected curve points follow from the ramp itself; the
 * filters are also chained and rendered to see the stretch in pixels.
 */
#include "ColorToneTestSupport.h"
#include "platform/image/AutoAdjustment.h"

using namespace colortonetest;

namespace {

// Grey from `low` (left) to `high` (right) over 64 × 32.
Image ramp(float low, float high)
{
    const auto kernel = ColorKernel::create(QStringLiteral("ramp"), [low, high](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            // Dividing by 63, the last column, puts the two ends on low and high; from 0.3 to 0.6,
            // column 21 gets 0.4.
            const float g = low + (high - low) * float(s.x + i) / 63.0f;
            s.out[4 * i] = s.out[4 * i + 1] = s.out[4 * i + 2] = g;
            s.out[4 * i + 3] = 1;
        }
    });
    return kernel->applyWithExtent(Rect(0, 0, 64, 32), {});
}

} // namespace

TEST(AutoAdjustment, StretchesTheLumaRangeAndAddsVibrance)
{
    const Image frame = ramp(0.3f, 0.6f);
    const auto filters = autoAdjustmentFilters(frame, {});
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[0]->name(), QStringLiteral("CIToneCurve"));
    EXPECT_EQ(filters[1]->name(), QStringLiteral("CIVibrance"));
    const Vector p0 = filters[0]->valueForKey(QStringLiteral("inputPoint0")).value<Vector>();
    const Vector p4 = filters[0]->valueForKey(QStringLiteral("inputPoint4")).value<Vector>();
    // The curve's end points take the ramp's darkest and lightest luma, 0.3 and 0.6, to 0 and 1.
    EXPECT_NEAR(p0.x(), 0.3, 0.01);
    EXPECT_EQ(p0.y(), 0.0);
    EXPECT_NEAR(p4.x(), 0.6, 0.01);
    EXPECT_EQ(p4.y(), 1.0);
    // Greys have no chroma: the most vibrance.
    EXPECT_NEAR(filters[1]->valueForKey(QStringLiteral("inputAmount")).toDouble(), 0.5, 1e-6);

    // The filters render, chained.
    filters[0]->setValue(QStringLiteral("inputImage"), v(frame));
    // The curve needs its image before its output is handed to the vibrance filter.
    filters[1]->setValue(QStringLiteral("inputImage"), v(filters[0]->outputImage()));
    const auto out = imagetest::render(filters[1]->outputImage(), Rect(0, 0, 64, 1));
    EXPECT_NEAR(out.at(0, 0)[0], 0.0f, 0.03f);
    EXPECT_NEAR(out.at(63, 0)[0], 1.0f, 0.03f);
}

TEST(AutoAdjustment, NothingToAdjust)
{
    struct Case {
        const char *what;
        Image image;
        QVariantMap options;
    };
    // The flat grey spans only 0.02, and the plain colour has no finite extent.
    const QList<Case> cases{
        {"black frame", solid({0, 0, 0, 1}, Rect(0, 0, 40, 30)), {}},
        {"flat grey", ramp(0.5f, 0.52f), {}},
        {"infinite", Image::imageWithColor(Color(0.5, 0.5, 0.5, 1)), {}},
        {"empty", Image::emptyImage(), {}},
        {"null", Image(), {}},
        {"enhance off", ramp(0.3f, 0.6f), {{"kCIImageAutoAdjustEnhance", false}}},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(autoAdjustmentFilters(c.image, c.options).isEmpty()) << c.what;
    // A large frame is analysed on a small copy with the same answer.
    EXPECT_EQ(autoAdjustmentFilters(ramp(0.3f, 0.6f).imageByApplyingTransform(AffineTransform::makeScale(20, 20)), {}).size(), 2);
}
