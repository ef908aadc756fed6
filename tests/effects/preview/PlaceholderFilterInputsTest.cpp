#include <gtest/gtest.h>

#include "effects/preview/PlaceholderFilter.h"

#include "platform/image/Color.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

#include <QSignalSpy>

// A placeholder stands in for an effect that a parameter set or project was written for:
// whatever keys they set must be kept as they are, while the declared image inputs stay
// checked.
TEST(PlaceholderFilterInputs, KeepsEveryUndeclaredKeyAsItIs)
{
    PlaceholderFilter f;
    f.setName(QStringLiteral("SomeUnbuiltEffect"));
    QSignalSpy changed(&f, &Filter::valueChanged);
    struct Case {
        const char *name;
        QString key;
        QVariant value;
        bool accepted;
        QVariant stored; // what valueForKey returns afterwards
    };
    const QVariant vector = QVariant::fromValue(Vector{0.25, -4, 1e6, 7});
    const QVariant list = QVariantList{1, QStringLiteral("two"), QVariantMap{{QStringLiteral("three"), 3.0}}};
    const std::vector<Case> cases = {
        {"a number", "inputFoo", 3, true, 3},
        {"an arbitrary vector", "inputCenterVector", vector, true, vector},
        {"any kind at all", "inputAnything", list, true, list},
        {"a key not named like an input", "filterSomething", QStringLiteral("text"), true, QStringLiteral("text")},
        {"replaced by another kind", "inputFoo", QStringLiteral("now a string"), true, QStringLiteral("now a string")},
        {"an invalid value clears", "inputAnything", QVariant(), true, QVariant()},
        {"the declared image input is still checked", kCIInputImageKey, 2.0, false, QVariant()},
        {"an empty key", "", 1, false, QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(f.setValue(c.key, c.value), c.accepted);
        EXPECT_EQ(f.valueForKey(c.key), c.stored);
        EXPECT_EQ(f.valueForKey(c.key).typeId(), c.stored.typeId());
    }
    // Every accepted change notified, and the kept keys are among the filter's values.
    EXPECT_EQ(changed.count(), 6);
    EXPECT_EQ(f.values().value(QStringLiteral("inputFoo")), QVariant(QStringLiteral("now a string")));
    EXPECT_EQ(f.values().value(QStringLiteral("inputCenterVector")), vector);
    EXPECT_FALSE(f.values().contains(QStringLiteral("inputAnything")));

    // The output stays the pass-through image: setting the output key stores nothing.
    const Image image = Image::imageWithColor(Color(0, 1, 0, 1));
    ASSERT_TRUE(f.setValue(kCIInputImageKey, QVariant::fromValue(image)));
    EXPECT_FALSE(f.setValue(kCIOutputImageKey, 5));
    EXPECT_EQ(f.valueForKey(kCIOutputImageKey).value<Image>().extent(), image.extent());
}

TEST(PlaceholderFilterInputs, BuiltInFiltersStillRefuseUnknownKeys)
{
    std::unique_ptr<Filter> builtIn = Filter::filterWithName(QStringLiteral("CIColorControls"));
    ASSERT_TRUE(builtIn);
    EXPECT_FALSE(builtIn->setValue(QStringLiteral("inputFoo"), 3));
    EXPECT_FALSE(builtIn->valueForKey(QStringLiteral("inputFoo")).isValid());
    EXPECT_FALSE(builtIn->values().contains(QStringLiteral("inputFoo")));
    // Its declared inputs keep their checks.
    EXPECT_FALSE(builtIn->setValue(QStringLiteral("inputSaturation"), QVariant::fromValue(Vector{1, 2})));
    EXPECT_TRUE(builtIn->setValue(QStringLiteral("inputSaturation"), 1.5));
}
