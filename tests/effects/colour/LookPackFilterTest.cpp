/*
 * Checks the look packs from selection to pixels: a number in inputSelectedFilter picks a look
 * image, its decoded cube is kept in filterData, and inputIntensity mixes the result over the
 * input. Expected output is built separately, from a cube decoded here or from platform filters
 * chained by hand, then compared as rendered floats. Other tests cover reuse of the cube, previews
 * while the menu is open, and the menu titles, whose positions are the selection numbers.
 */
#include "ColourTestSupport.h"

#include "effects/colour/BundleImages.h"
#include "effects/colour/CCCFPFilter.h"
#include "effects/colour/ColourEffects.h"
#include "effects/colour/LookCube.h"
#include "effects/colour/LookPackFilter.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/Vector.h"

#include <gtest/gtest.h>

using namespace colourtest;

namespace {

std::unique_ptr<LookPackFilter> pack(const char *className)
{
    registerColourEffects();
    std::unique_ptr<Filter> f = Filter::filterWithName(QString::fromLatin1(className));
    auto *look = dynamic_cast<LookPackFilter *>(f.get());
    EXPECT_TRUE(look) << className;
    // Drops ownership without deleting, so that the same object can be returned under its derived
    // type.
    f.release();
    return std::unique_ptr<LookPackFilter>(look);
}

Image select(LookPackFilter &filter, unsigned selection, const Image &input, double intensity = 1.0)
{
    // Both values are set on every call, so an intensity from an earlier call cannot carry over
    // into the next.
    filter.setValue(QStringLiteral("inputSelectedFilter"), selection);
    filter.setValue(QStringLiteral("inputIntensity"), intensity);
    return apply(filter, input);
}

QByteArray cubeOf(const QString &imageName)
{
    const QByteArray cube = LookCube::cubeFromImage(BundleImages::imageNamed(imageName), 64);
    // The filter's own handling of the cache is tested too, so this helper must not leave an image
    // behind.
    BundleImages::removeImageNamed(imageName);
    return cube;
}

// The output of a chain of platform filters made by name.
std::vector<float> throughPlatform(const Image &input, const QList<std::shared_ptr<Filter>> &filters)
{
    Image image = input;
    // Each filter takes the previous one's output, so the list order matters; an empty list
    // renders the input itself.
    for (const auto &f : filters)
        image = apply(*f, image);
    return render(image);
}

TEST(LookPacks, SelectionsPickTheirLookImageOrNone)
{
    const Image chart = colourChart();
    // Selection 0 means no look, so a plain pack uses image n - 1: OBFilter 74 is ob73.png, and 75
    // is past the end. CCCFPFilter has offsets of its own: 9 and 10 are the two base images, and
    // from 11 on the number is the selection less 11, so 32 gives lookup21 and 34 gives lookup23.
    // Selection 33 has no image, which is why lookup22 does not exist.
    struct Case
    {
        const char *className;
        unsigned selection;
        const char *image; // null: the input comes back as it is
    } cases[] = {
        {"OBFilter", 0, nullptr},        {"OBFilter", 1, "ob0.png"},        {"OBFilter", 74, "ob73.png"},
        {"OBFilter", 75, nullptr},       {"CCPKGFilter", 1, "obf0.jpg"},    {"CCNWFilter", 84, "l83.jpg"},
        {"CCCMBFilter", 8, "aef7.jpg"},  {"BWFilter", 41, "bw40.jpg"},      {"BWFilter", 42, "bw41.png"},
        {"BWFilter", 45, "bw44.png"},    {"BWFilter", 46, nullptr},         {"CCFilter", 59, "flk58.jpg"},
        {"CCCFPFilter", 9, "lookupBase0.png"}, {"CCCFPFilter", 10, "lookupBase1.png"},
        {"CCCFPFilter", 11, "lookup0.png"},    {"CCCFPFilter", 32, "lookup21.png"},
        {"CCCFPFilter", 34, "lookup23.png"},   {"CCCFPFilter", 47, "lookup36.png"},
        {"CCCFPFilter", 48, nullptr},          {"CCCFPFilter", 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.className) + " " + std::to_string(c.selection));
        auto filter = pack(c.className);
        const Image out = select(*filter, c.selection, chart);
        if (!c.image) {
            EXPECT_EQ(out, chart);
            EXPECT_TRUE(filter->filterData().isEmpty());
            continue;
        }
        // Fatal, because the cube is used to build the expected filter just below.
        ASSERT_FALSE(filter->filterData().isEmpty());
        EXPECT_EQ(filter->filterData(), cubeOf(QString::fromLatin1(c.image)));
        const auto cube = LookCube::colorCubeFilter(filter->filterData(), 64);
        EXPECT_LE(maxDifference(render(out), render(apply(*cube, chart))), 1e-6f);
    }
}

TEST(LookPacks, ColorFiltersApplyPhotoEffectsAndTheUnderwaterPolynomial)
{
    const Image chart = colourChart();
    auto filter = pack("CCCFPFilter");
    const auto *cccfp = static_cast<CCCFPFilter *>(filter.get());

    std::shared_ptr<Filter> transfer = Filter::filterWithName(QStringLiteral("CIPhotoEffectTransfer"));
    EXPECT_LE(maxDifference(render(select(*filter, 8, chart)), throughPlatform(chart, {transfer})), 1e-6f);

    // Two filters in a fixed order: the polynomial recolours first, then one stop of exposure
    // doubles the light.
    const auto underwater = cccfp->crossPolynomialFilter();
    ASSERT_EQ(underwater.size(), 2);
    EXPECT_EQ(underwater[0]->name(), QStringLiteral("CIColorCrossPolynomial"));
    EXPECT_EQ(underwater[1]->name(), QStringLiteral("CIExposureAdjust"));
    EXPECT_EQ(underwater[1]->numberForKey(QStringLiteral("inputEV")), 1.0);
    const Vector red = underwater[0]->valueForKey(QStringLiteral("inputRedCoefficients")).value<Vector>();
    ASSERT_EQ(red.count(), 10);
    // The coefficient comes from a float, and 0.05f widened to double is not equal to the double
    // 0.05, so an exact comparison needs the cast. Index 9 is the constant term, which is zero
    // here.
    EXPECT_EQ(red.valueAtIndex(0), double(0.05f));
    EXPECT_EQ(red.valueAtIndex(9), 0.0);
    const std::vector<float> expected = throughPlatform(chart, cccfp->crossPolynomialFilter());
    EXPECT_LE(maxDifference(render(select(*filter, 33, chart)), expected), 1e-6f);
    // Without this, the match above would also pass if both chains did nothing.
    EXPECT_GT(maxDifference(expected, render(chart)), 0.1f);
    EXPECT_TRUE(filter->filterData().isEmpty()); // looks without an image cache nothing
}

TEST(LookPacks, IntensityMixesTheLookOverTheInput)
{
    const Image chart = colourChart();
    auto filter = pack("OBFilter");
    const std::vector<float> input = render(chart);
    const std::vector<float> look = render(select(*filter, 5, chart, 1.0));
    // A look too close to the input would make the mixing checks below pass at nearly any ratio.
    ASSERT_GT(maxDifference(look, input), 0.05f);
    for (double i : {0.5, 0.1}) {
        const std::vector<float> mixed = render(select(*filter, 5, chart, i));
        std::vector<float> expected(input.size());
        // A straight linear mix per channel: a look value of 0.8 over an input of 0.2 at intensity
        // 0.1 gives 0.08 + 0.18 = 0.26.
        for (size_t k = 0; k < input.size(); ++k)
            expected[k] = float(look[k] * i + input[k] * (1 - i));
        EXPECT_LE(maxDifference(mixed, expected), 1e-5f) << i;
    }
}

TEST(LookPacks, TheCubeIsDecodedOnlyWhenTheSelectionChanges)
{
    const Image chart = colourChart();
    auto filter = pack("CCPKGFilter");
    select(*filter, 3, chart);
    // This copy shares the buffer and keeps it alive after the filter moves on. Its address
    // therefore cannot be handed out again, which makes the pointer comparison after the third
    // selection meaningful.
    const QByteArray first = filter->filterData();
    ASSERT_FALSE(first.isEmpty());
    // 64 × 64 × 64 entries of four floats, 16 bytes each.
    EXPECT_EQ(first.size(), 4194304);
    EXPECT_FALSE(BundleImages::isCached(QStringLiteral("obf2.jpg"))); // only the cube is kept
    select(*filter, 3, chart);
    EXPECT_EQ(filter->filterData().constData(), first.constData()); // reused, not decoded
    select(*filter, 5, chart);
    EXPECT_EQ(filter->lastSelectedFilter(), 5u);
    EXPECT_NE(filter->filterData(), first);
    select(*filter, 3, chart);
    // Only the latest cube is kept, so going back to 3 gives a new buffer with equal bytes.
    EXPECT_NE(filter->filterData().constData(), first.constData()); // decoded again
    EXPECT_EQ(filter->filterData(), first);
}

TEST(LookPacks, HoverPreviewsAndRestoresTheSelection)
{
    auto filter = pack("OBFilter");
    QObject observer;
    int posts = 0;
    // Limited to posts sent by this filter. The count is read straight after each menu call, so
    // the posts must arrive before that call returns.
    NotificationCenter::defaultCenter().addObserver(&observer, QStringLiteral("popUpButtonLiveUpdate"), filter.get(),
                                                    [&posts](const Notification &) { ++posts; });
    auto selection = [&] { return filter->numberForKey(QStringLiteral("inputSelectedFilter")); };
    filter->setValue(QStringLiteral("inputSelectedFilter"), 3);
    // Opening stores the current selection, 3, as the value to go back to. Item 7 then replaces it
    // and posts, -1 brings 3 back and posts, and item 9 replaces it once more and posts. Closing
    // restores 3 silently, leaving the count at 3.
    filter->menuWillOpen();
    EXPECT_EQ(filter->currentInFilter(), 3u);
    filter->menuWillHighlightItem(7);
    EXPECT_EQ(selection(), 7);
    EXPECT_EQ(posts, 1);
    filter->menuWillHighlightItem(-1); // pointer off the items
    EXPECT_EQ(selection(), 3);
    EXPECT_EQ(posts, 2);
    filter->menuWillHighlightItem(9);
    filter->menuDidClose();
    EXPECT_EQ(selection(), 3);
    EXPECT_EQ(posts, 3); // closing posts nothing
}

TEST(LookPacks, MenusTitlesAndRegistration)
{
    // The item count is the pack's looks plus the entry for no look. For CCCFPFilter, 48 is that
    // entry, 8 photo effects, 38 look images and Underwater.
    struct Case
    {
        const char *className, *displayName, *item0, *item1, *last;
        int items;
    } cases[] = {
        {"OBFilter", "Ombrel Effects", "No Filter", "Ombrel Effect 0", "Ombrel Effect 73", 75},
        {"CCNWFilter", "Camera Filters", "No Filter", "Camera Filter 0", "Camera Filter 83", 85},
        {"CCPKGFilter", "Color Effects", "No Filter", "Color Effect 0", "Color Effect 35", 37},
        {"CCCMBFilter", "Light Filters", "No Filter", "Light Filter 0", "Light Filter 55", 57},
        {"BWFilter", "Black & White Filters", "No Filter", "Black & White 0", "Black & White 44", 46},
        {"CCFilter", "Color Variations", "No Filter", "Color Variation 0", "Color Variation 58", 60},
        {"CCCFPFilter", "Color Filters", "No filter", "Chrome", "Lost & found", 48},
    };
    for (const Case &c : cases) {
        auto filter = pack(c.className);
        ASSERT_TRUE(filter);
        const QStringList menu = filter->menu();
        ASSERT_EQ(menu.size(), c.items) << c.className;
        EXPECT_EQ(menu[0], QString::fromUtf8(c.item0));
        EXPECT_EQ(menu[1], QString::fromUtf8(c.item1));
        EXPECT_EQ(menu.last(), QString::fromUtf8(c.last));
        // Building the menu again must replace the items, not append a second set.
        filter->createMenu();
        EXPECT_EQ(filter->menu(), menu);
        const QVariantMap attributes = filter->attributes();
        EXPECT_EQ(attributes.value(kCIAttributeFilterName).toString(), QString::fromLatin1(c.className));
        EXPECT_EQ(attributes.value(kCIAttributeFilterDisplayName).toString(), QString::fromUtf8(c.displayName));
        const QVariantMap intensity = attributes.value(QStringLiteral("inputIntensity")).toMap();
        EXPECT_EQ(intensity.value(kCIAttributeMin).toDouble(), 0.1);
        EXPECT_EQ(intensity.value(kCIAttributeDefault).toDouble(), 1.0);
        EXPECT_EQ(attributes.value(QStringLiteral("inputSelectedFilter")).toMap().value(kCIAttributeDisplayName),
                  QStringLiteral("Filter"));
        // Asked of the registry by class name, so the category must be known without an instance.
        EXPECT_TRUE(FilterRegistry::classAttributes(QString::fromLatin1(c.className))
                        .value(kCIAttributeFilterCategories)
                        .toStringList()
                        .contains(kCICategoryVideo));
    }
    auto cccfp = pack("CCCFPFilter");
    // Title positions must agree with the selection numbers: 33 is the one that applies the
    // polynomial chain.
    EXPECT_EQ(cccfp->menu()[33], QStringLiteral("Underwater"));
    EXPECT_EQ(cccfp->menu()[24], QStringLiteral("Warm memories"));
}

} // namespace
