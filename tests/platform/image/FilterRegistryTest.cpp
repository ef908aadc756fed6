/*
 * Checks that filters can be made by name from a shared registry, and that a filter tests, stores
 * and describes its values according to its declared inputs. A small filter with image, number,
 * vector and colour inputs is the subject; a counting factory builds it for the registry tests,
 * while the tests of values create it directly. Registrations outlive the test that makes them,
 * and the first entry for a name wins. So the later tests can register the same name again without
 * effect, but the first test has to run before them, because it reads back the attributes it
 * registered.
 */
#include "platform/image/Filter.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/Vector.h"

#include <QSignalSpy>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The inputs differ in what they declare: the image has no default, the number has a slider
// reaching past its range (2 against 1), and the vector names a special attribute type. The
// attribute and default checks below depend on these differences.
class BrightnessTestFilter : public Filter {
public:
    BrightnessTestFilter()
    {
        declareInputs({
            FilterInput::image(kCIInputImageKey),
            FilterInput::number("inputAmount", 0.5).range(0, 1).slider(0, 2).identity(0).display("Amount").with(kParameterGroup, "Light"),
            FilterInput::vector("inputOffset", QVariant::fromValue(Vector{1, 2}), kCIAttributeTypeOffset),
            FilterInput::color("inputTint", QVariant::fromValue(Color(1, 0, 0, 1))),
        });
    }
    // A null input gives a null output. Cropping to 2×2 turns even an infinite constant colour
    // into an image with a finite extent that a test can compare; the other inputs play no part.
    Image outputImage() const override
    {
        const Image in = imageForKey(kCIInputImageKey);
        return in.isNull() ? Image() : in.imageByCroppingToRect(Rect(0, 0, 2, 2));
    }
};

// Counts the factory's calls. It is atomic because ConcurrentLookUps runs the factory on four
// threads at once.
std::atomic<int> constructed{0};

std::unique_ptr<Filter> makeTestFilter()
{
    ++constructed;
    return std::make_unique<BrightnessTestFilter>();
}

TEST(FilterRegistry, RegisteringTwiceKeepsTheFirstEntry)
{
    // The attributes are kept only if the name is still free, so no earlier test may have
    // registered it without them.
    ASSERT_TRUE(FilterRegistry::registerFilterName("TestBrightness", makeTestFilter,
                                                   {{kCIAttributeFilterDisplayName, "Test Brightness"},
                                                    {kCIAttributeFilterCategories, QStringList{"TestCategory"}}}));
    int replacementCalls = 0;
    // A repeated name returns true although the new entry is dropped. The lambda refers to a local
    // variable, so it must not stay in the registry after this test; the zero count below shows
    // that the look-up did not reach it.
    EXPECT_TRUE(FilterRegistry::registerFilterName("TestBrightness", [&] { ++replacementCalls; return std::make_unique<Filter>(); },
                                                   {{kCIAttributeFilterDisplayName, "Other"}}));
    EXPECT_EQ(FilterRegistry::filterNames("TestCategory"), QStringList{"TestBrightness"});
    auto filter = Filter::filterWithName("TestBrightness");
    ASSERT_TRUE(filter);
    EXPECT_EQ(replacementCalls, 0);
    EXPECT_EQ(filter->attributes().value(kCIAttributeFilterDisplayName).toString(), "Test Brightness");
    // Unlike a repeated name, an empty name or a null constructor is refused with false.
    EXPECT_FALSE(FilterRegistry::registerFilterName("", makeTestFilter));
    EXPECT_FALSE(FilterRegistry::registerFilterName("NullConstructor", nullptr));
}

TEST(FilterRegistry, InstancesAreFreshAndIndependent)
{
    // Does nothing if the name is already taken, and lets this test run by itself if it is not.
    FilterRegistry::registerFilterName("TestBrightness", makeTestFilter);
    auto a = Filter::filterWithName("TestBrightness");
    auto b = Filter::filterWithName("TestBrightness");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->name(), "TestBrightness");
    a->setValue("inputAmount", 0.9);
    // A new filter reads its declared default without a call to setDefaults, and setting a value
    // on a leaves b alone.
    EXPECT_EQ(b->valueForKey("inputAmount").toDouble(), 0.5) << "b keeps its default";
    EXPECT_FALSE(Filter::filterWithName("NoSuchFilter"));
    EXPECT_FALSE(FilterRegistry::isRegistered("NoSuchFilter"));
}

TEST(FilterRegistry, AScopedReplacementStandsInAndPutsTheEarlierEntryBack)
{
    FilterRegistry::registerFilterName("TestBrightness", makeTestFilter);
    {
        // One replacement covers an existing entry and the other a name that had none, so both
        // ways of undoing are exercised. They are destroyed at the end of the block in reverse
        // order, fresh before stand.
        FilterRegistry::ScopedReplacement stand("TestBrightness", [] { return std::make_unique<Filter>(); },
                                                {{kCIAttributeFilterDisplayName, "Stand-in"}});
        FilterRegistry::ScopedReplacement fresh("TestScopedOnly", makeTestFilter);
        auto filter = Filter::filterWithName("TestBrightness");
        ASSERT_TRUE(filter);
        EXPECT_FALSE(filter->inputKeys().contains("inputAmount"));
        EXPECT_EQ(FilterRegistry::classAttributes("TestBrightness").value(kCIAttributeFilterDisplayName), "Stand-in");
        EXPECT_TRUE(FilterRegistry::isRegistered("TestScopedOnly"));
    }
    auto filter = Filter::filterWithName("TestBrightness");
    ASSERT_TRUE(filter);
    EXPECT_TRUE(filter->inputKeys().contains("inputAmount"));
    // With no earlier entry to put back, the name itself disappears.
    EXPECT_FALSE(FilterRegistry::isRegistered("TestScopedOnly"));
}

TEST(FilterRegistry, ConcurrentLookUps)
{
    FilterRegistry::registerFilterName("TestBrightness", makeTestFilter);
    // Other tests raise the same counter, so only the difference from here on is meaningful.
    const int before = constructed;
    std::vector<std::thread> threads;
    std::atomic<int> made{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // The threads only count successes; the expectations run on the main thread after the
            // joins.
            for (int i = 0; i < 50; ++i)
                if (Filter::filterWithName("TestBrightness"))
                    ++made;
        });
    for (auto &t : threads)
        t.join();
    // Four threads times 50 look-ups make 200. The second check shows one factory call for each
    // look-up, so no instance is reused or built in vain.
    EXPECT_EQ(made, 200);
    EXPECT_EQ(constructed - before, 200);
}

TEST(Filter, ValuesAreCheckedAgainstTheDeclaredInputs)
{
    BrightnessTestFilter f;
    // Built directly rather than through the registry, so it has to be given its name here.
    f.setName("TestBrightness");
    // The spy is connected before the first row, as the final count covers the whole table.
    QSignalSpy changed(&f, &Filter::valueChanged);
    struct Case {
        const char *name;
        QString key;
        QVariant value;
        bool accepted;
        QVariant stored; // what valueForKey returns afterwards
    };
    // The rows run in order on one filter, so a refused value must leave what an earlier row
    // stored: the string is rejected and inputAmount stays 1, and the colour is rejected and the
    // offset stays (3, 4).
    const std::vector<Case> cases = {
        {"number", "inputAmount", 0.75, true, 0.75},
        {"integer counts as a number", "inputAmount", 1, true, 1},
        {"string for a number", "inputAmount", QString("0.3"), false, 1},
        {"NaN counts as the default", "inputAmount", std::nan(""), true, 0.5},
        {"infinity counts as the default", "inputAmount", INFINITY, true, 0.5},
        {"unknown key", "inputNoSuchThing", 1.0, false, QVariant()},
        {"vector", "inputOffset", QVariant::fromValue(Vector{3, 4}), true, QVariant::fromValue(Vector{3, 4})},
        {"colour for a vector", "inputOffset", QVariant::fromValue(Color()), false, QVariant::fromValue(Vector{3, 4})},
        {"number for an image", kCIInputImageKey, 2.0, false, QVariant()},
        {"invalid clears", "inputTint", QVariant(), true, QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.setValue(c.key, c.value), c.accepted);
        EXPECT_EQ(f.valueForKey(c.key), c.stored);
    }
    // Only actual changes notify: 0.75, 1, back to 0.5 (the second non-finite value changes
    // nothing), the offset and the cleared tint.
    EXPECT_EQ(changed.count(), 5);
}

TEST(Filter, OutputAttributesKeysAndDefaults)
{
    BrightnessTestFilter f;
    f.setName("TestBrightness");
    EXPECT_TRUE(f.outputImage().isNull()) << "no input image, no output";
    // A null output is reported as an invalid variant, not as a variant holding a null image.
    EXPECT_FALSE(f.valueForKey("outputImage").isValid());
    f.setValue(kCIInputImageKey, QVariant::fromValue(Image::imageWithColor(Color(0, 1, 0, 1))));
    // The output key is answered by outputImage, so it follows the input set just above.
    EXPECT_EQ(f.valueForKey("outputImage").value<Image>().extent(), Rect(0, 0, 2, 2));

    // The keys come in the order of declaration, and the output is not among them.
    EXPECT_EQ(f.inputKeys(), (QStringList{"inputImage", "inputAmount", "inputOffset", "inputTint"}));
    const QVariantMap attrs = f.attributes();
    EXPECT_EQ(attrs.value(kCIAttributeFilterName).toString(), "TestBrightness");
    const QVariantMap amount = attrs.value("inputAmount").toMap();
    // The class and the scalar type follow from declaring a number; the offset type further down
    // was passed in the declaration.
    EXPECT_EQ(amount.value(kCIAttributeClass).toString(), "NSNumber");
    EXPECT_EQ(amount.value(kCIAttributeType).toString(), "CIAttributeTypeScalar");
    EXPECT_EQ(amount.value(kCIAttributeDefault).toDouble(), 0.5);
    EXPECT_EQ(amount.value(kCIAttributeSliderMax).toDouble(), 2.0);
    EXPECT_EQ(amount.value(kCIAttributeIdentity).toDouble(), 0.0);
    EXPECT_EQ(amount.value(kCIAttributeDisplayName).toString(), "Amount");
    EXPECT_EQ(amount.value(kParameterGroup).toString(), "Light");
    EXPECT_EQ(attrs.value("inputImage").toMap().value(kCIAttributeClass).toString(), "CIImage");
    EXPECT_EQ(attrs.value("inputOffset").toMap().value(kCIAttributeType).toString(), "CIAttributeTypeOffset");

    // Both values are moved off their defaults so that setDefaults has something to restore. The
    // image was set earlier in the test and has no default to go back to.
    f.setValue("inputAmount", 0.1);
    f.setValue("inputTint", QVariant());
    f.setDefaults();
    EXPECT_EQ(f.valueForKey("inputAmount").toDouble(), 0.5);
    EXPECT_EQ(f.valueForKey("inputTint").value<Color>(), Color(1, 0, 0, 1));
    EXPECT_FALSE(f.valueForKey("inputImage").isValid()) << "an input without a default is cleared";
}

TEST(Filter, ValuesLiveInVariants)
{
    const Vector v{1, 2, 3};
    EXPECT_EQ(v.withValue(1, 9), (Vector{1, 9, 3}));
    // Writing past the end lengthens the copy and fills the gap with zero: index 4 on three values
    // adds a 0 at index 3. Reading past the end gives 0 as well.
    EXPECT_EQ(v.withValue(4, 5), (Vector{1, 2, 3, 0, 5}));
    EXPECT_EQ(v.valueAtIndex(7), 0.0);
    EXPECT_EQ(Vector::withRect(Rect(1, 2, 3, 4)).rectValue(), Rect(1, 2, 3, 4));
    EXPECT_EQ(QVariant::fromValue(v).value<Vector>(), v);
    EXPECT_EQ(QVariant::fromValue(Color(0.1, 0.2, 0.3, 0.4)).value<Color>(), Color(0.1, 0.2, 0.3, 0.4));
    const AffineTransform t = AffineTransform::makeRotation(0.5);
    EXPECT_EQ(QVariant::fromValue(t).value<AffineTransform>(), t);
    EXPECT_EQ(QVariant::fromValue(v), QVariant::fromValue(Vector{1, 2, 3})) << "comparable, for change notification";
}

} // namespace
