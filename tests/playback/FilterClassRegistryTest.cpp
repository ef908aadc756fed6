/*
 * Checks the catalogue of effect classes and the filters made from it. The fixture registers the
 * classes first, because the tests then create effects by name through Filter::filterWithName or
 * ask which names are placeholders. The tests cover the order of the catalogue, separate
 * instances, repeated registration, the effects that must be real, and how a placeholder behaves.
 * The display name test needs no registration and stands outside the fixture.
 */
#include <gtest/gtest.h>

#include "app/GLVideoController.h"
#include "model/FilterClass.h"
#include "effects/FilterClassRegistry.h"
#include "effects/audio/MusicFilter.h"
#include "effects/preview/PlaceholderFilter.h"
#include "panels/AudioPanels.h"
#include "panels/FilterPopUps.h"
#include "panels/PanelBuilders.h"

#include "platform/image/Filter.h"
#include "platform/image/FilterRegistry.h"

#include <QSet>

namespace {

class FilterClassRegistryTest : public ::testing::Test
{
protected:
    // Runs before each test, so registration has to stand being repeated within one process.
    void SetUp() override { FilterClassRegistry::registerFilterClasses(); }
};

// Compares the catalogue's two parallel lists, class names and registered names, which agree index
// by index except at 43.
TEST_F(FilterClassRegistryTest, ListsTheEightyEightClassesInOrderWithShakeAsShaker)
{
    const QStringList classes = FilterClassRegistry::classNames();
    // Stops the test on a wrong count, because the fixed indexes below need all 88 entries.
    ASSERT_EQ(classes.size(), 88);
    // A set drops repeats, so an equal size proves that no class is listed twice.
    EXPECT_EQ(QSet<QString>(classes.begin(), classes.end()).size(), 88);
    EXPECT_EQ(classes.first(), "HSVFilter");
    // Spot checks of the order: a class inserted ahead of this one would push MixFilter from 41 to
    // 42.
    EXPECT_EQ(classes.at(41), "MixFilter");
    EXPECT_EQ(classes.at(43), "ShakeFilter");
    EXPECT_EQ(classes.at(57), "SplitPreview");
    EXPECT_EQ(classes.at(79), "RGBParade");
    EXPECT_EQ(classes.last(), "DObjectFilter");

    // The shake's class is ShakeFilter but it is registered as ShakerFilter, so the lists differ
    // at index 43 and the loop below skips it.
    const QStringList names = FilterClassRegistry::registeredNames();
    EXPECT_EQ(names.at(43), "ShakerFilter");
    EXPECT_FALSE(names.contains("ShakeFilter"));
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i != 43) {
            EXPECT_EQ(names.at(i), classes.at(i));
        }
    }
}

TEST_F(FilterClassRegistryTest, TheMusicEffectIsRealAndOfferedWithItsWell)
{
    const std::unique_ptr<Filter> music = Filter::filterWithName("MusicFilter");
    // dynamic_cast gives null both for a missing filter and for one of another class, so either
    // case fails here without a crash.
    EXPECT_TRUE(dynamic_cast<MusicFilter *>(music.get()));
    EXPECT_FALSE(FilterClassRegistry::isPlaceholderName("MusicFilter"));
    // Its medium comes through the audio well of its own panel.
    AudioPanels::registerBuilders();
    // The builder is found only after registerBuilders has run, as the fixture registers filter
    // classes and no panels.
    EXPECT_TRUE(PanelBuilders::builderForName("MusicFilter"));
    EXPECT_TRUE(PanelBuilders::buildsRealEffect("MusicFilter"));
    EXPECT_TRUE(FilterPopUps::mediaCommandIsAvailable("addAudioMixToCompositionFrom"));
}

TEST_F(FilterClassRegistryTest, EveryNameMakesAFreshInstanceUnderItsName)
{
    for (const QString &name : FilterClassRegistry::registeredNames()) {
        SCOPED_TRACE(name.toStdString());
        const std::unique_ptr<Filter> first = Filter::filterWithName(name);
        // Both instances are alive when their addresses are compared, so a difference proves two
        // objects; a freed address could have been used again.
        const std::unique_ptr<Filter> second = Filter::filterWithName(name);
        ASSERT_TRUE(first);
        ASSERT_TRUE(second);
        EXPECT_NE(first.get(), second.get());
        EXPECT_EQ(first->name(), name);
        // Every effect is a plain image filter underneath, so class tests against the base hold.
        EXPECT_TRUE(FilterClass::classHierarchy(first->name()).contains("CIFilter"));
    }
    // The effect reports its registered name, so ShakeFilter has to be reached through the
    // declared superclass.
    const std::unique_ptr<Filter> shaker = Filter::filterWithName("ShakerFilter");
    EXPECT_TRUE(FilterClass::classHierarchy(shaker->name()).contains("ShakeFilter"));
}

// Each controller registers the same classes again, on top of the fixture. A repeat must replace
// the entry: a count of 2 would mean a duplicate, and 0 a lost name.
TEST_F(FilterClassRegistryTest, SecondWindowLeavesOneWorkingEntryPerName)
{
    GLVideoController first;
    GLVideoController second;
    first.registerFilterClasses();
    second.registerFilterClasses();

    // Read after both registrations, so the counts show their combined result.
    const QStringList all = FilterRegistry::filterNames();
    for (const QString &name : FilterClassRegistry::registeredNames()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(all.count(name), 1);
        EXPECT_TRUE(Filter::filterWithName(name));
    }
    EXPECT_FALSE(FilterClassRegistry::isPlaceholderName("MixFilter"));
}

TEST_F(FilterClassRegistryTest, TheStylizeLightAndGeneratorEffectsAreReal)
{
    // Fetched once, then searched for each name; the name is streamed into the failure so that a
    // bad entry can be told from its neighbours.
    const QStringList placeholders = FilterClassRegistry::placeholderNames();
    for (const char *name : {"Sunbeams", "LenticularHalo", "StarShine", "DepthOfFieldFilter", "TiltShiftFilter",
                             "SpotLight", "LightFilter", "MotionBlur", "RGBShiftFilter", "NoiseFilter",
                             "NightVisionFilter", "OldFilmFilter", "SoftNoiseFilter", "PointillizeFilter",
                             "Kaleidoscope", "GloomFilter", "BloomFilter", "CrystallizeFilter", "OpTile",
                             "DotScreenFilter", "GaussianBlurFilter", "PixellateFilter", "LineScreenFilter", "XRays",
                             "PopArtFilter", "LineOverlay", "GaussianGradient", "HVLineFilter", "VignetteEffectFilter",
                             "DistortionFilter"})
        EXPECT_FALSE(placeholders.contains(QLatin1String(name))) << name;
}

TEST_F(FilterClassRegistryTest, TheGeometryMotionAndBlendEffectsAreReal)
{
    const QStringList placeholders = FilterClassRegistry::placeholderNames();
    // These are registered names, which is why the shake appears as ShakerFilter.
    for (const char *name : {"PerspectiveTransform", "PerspectiveCorrection", "StraightenFilter", "ShakerFilter",
                             "MoveAroundFilter", "ZoomPointFilter", "ZoomBlurFilter", "AffineTransformFilter",
                             "StretchCrop", "OmbrelCrop", "ReflectionFilter", "TinyPlanet", "CompositingFilter",
                             "BlendFilter"})
        EXPECT_FALSE(placeholders.contains(QLatin1String(name))) << name;
    // The shake is made as "ShakerFilter" and answers as its class.
    EXPECT_TRUE(FilterClass::classHierarchy(Filter::filterWithName(QStringLiteral("ShakerFilter"))->name())
                    .contains(QStringLiteral("ShakeFilter")));
}

TEST_F(FilterClassRegistryTest, TheKeyingAndMaskEffectsAreReal)
{
    for (const char *name : {"MaskFilter", "ChromaKeyVideoFilter", "FaceDetector", "MaskedVariableBlurFilter"})
        EXPECT_FALSE(FilterClassRegistry::isPlaceholderName(QLatin1String(name))) << name;
    // Made by class name though not catalogued; the hue-band key only by its own name.
    for (const char *name : {"ChromaKeyImageFilter", "ColorAccent", "GSChromaKeyFilter"})
        EXPECT_TRUE(Filter::filterWithName(QLatin1String(name))) << name;
    EXPECT_FALSE(Filter::filterWithName(QStringLiteral("ChromaKeyHSVFilter")));
}

TEST_F(FilterClassRegistryTest, PlaceholdersPassTheirInputThroughAndAreMarked)
{
    // Every catalogued class is built: none of the window's names is a placeholder any more.
    EXPECT_EQ(FilterClassRegistry::placeholderNames(), QStringList());
    // A class still to come, registered as one, stands in for it.
    const QStringList placeholders{QStringLiteral("RegistryTestEffectToCome")};
    // Registered only after the empty list was checked above. The invented name cannot collide
    // with a catalogued class.
    PlaceholderFilter::registerFilter(placeholders.first());
    EXPECT_TRUE(FilterClassRegistry::isPlaceholderName(placeholders.first()));

    // Input and original have the same 4 by 4 extent but different colours, so handing back the
    // wrong one shows.
    const Image input = Image::imageWithColor(Color(0.2, 0.4, 0.6, 1)).imageByCroppingToRect(Rect(0, 0, 4, 4));
    const Image original = Image::imageWithColor(Color(1, 0, 0, 1)).imageByCroppingToRect(Rect(0, 0, 4, 4));
    for (const QString &name : placeholders) {
        SCOPED_TRACE(name.toStdString());
        const std::unique_ptr<Filter> filter = Filter::filterWithName(name);
        ASSERT_TRUE(filter);
        // Without an input there is nothing to pass through, so the output is a null image and not
        // a failure.
        EXPECT_TRUE(filter->outputImage().isNull());
        EXPECT_TRUE(filter->setValue(kCIInputImageKey, QVariant::fromValue(input)));
        // A placeholder accepts and keeps this second picture, but its output must still be the
        // plain input.
        EXPECT_TRUE(filter->setValue("inputOriginalImage", QVariant::fromValue(original)));
        EXPECT_EQ(filter->outputImage(), input);
        EXPECT_EQ(filter->imageForKey("inputOriginalImage"), original);

        const QVariantMap attributes = filter->attributes();
        EXPECT_EQ(attributes.value(kCIAttributeFilterName).toString(), name);
        EXPECT_FALSE(attributes.value(kCIAttributeFilterDisplayName).toString().isEmpty());
        // Compared as a list, so the order of the three categories counts as well.
        EXPECT_EQ(attributes.value(kCIAttributeFilterCategories).toStringList(),
                  QStringList({kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage}));
        EXPECT_TRUE(attributes.value(kOmbrelPlaceholderAttribute).toBool());
    }
}

// A run of capitals stays one word, except that its last capital starts the next word when a small
// letter follows: RGBShiftFilter splits before the S of Shift, giving RGB, Shift and Filter. In
// XRays and DObjectFilter the run leaves a single letter as the first word.
TEST(PlaceholderFilterTest, DisplayNamesSplitTheClassNameIntoWords)
{
    const QList<std::pair<QString, QString>> cases{
        {"TiltShiftFilter", "Tilt Shift Filter"},
        {"RGBShiftFilter", "RGB Shift Filter"},
        {"XRays", "X Rays"},
        {"DObjectFilter", "D Object Filter"},
        {"OpTile", "Op Tile"},
        {"HSLSwap", "HSL Swap"},
    };
    for (const auto &[name, display] : cases)
        EXPECT_EQ(PlaceholderFilter::displayNameForClassName(name), display) << name.toStdString();
}

} // namespace
