#include <gtest/gtest.h>

#include "ChainTestSupport.h"
#include "model/ParameterSet.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

using namespace chaintest;
namespace ps = ParameterSet;

namespace {

QVariant storedValueForKey(const QVariantMap &set, const QString &key)
{
    for (const QVariant &v : set.value(ps::presetValues).toList()) {
        const QVariantMap inner = v.toMap().value(ps::presetFilterValue).toMap();
        if (inner.contains(key))
            return inner.value(key);
    }
    return {};
}

} // namespace

// A control whose value has no stored form is written as the null value; the set must
// still cross the clipboard and preset files, and applying it back must leave that control
// alone while the others take their values.
TEST(ParameterSetNull, ASetHoldingANullArchivesReadsBackEqualAndAppliesTheRest)
{
    EditorFake c;
    FilterEntryRef vignette = c.addEffect(QStringLiteral("VignetteEffectFilter"));
    ASSERT_TRUE(vignette);
    auto panel = c.addPanel({vignette});
    auto *intensity = c.addControl(panel, new FakeSlider(0, 1), QStringLiteral("inputIntensity"), vignette, 0.25);
    auto *odd = c.addControl(panel, new FakeSlider(0, 1), QStringLiteral("inputUnknownThing"), vignette,
                             QVariantMap{{QStringLiteral("a"), 1}});

    QVariantMap set;
    ASSERT_FALSE(c.editor.copyFilterParametersAtIndex(0, set, 0).isNull());
    ASSERT_TRUE(ps::isNull(storedValueForKey(set, QStringLiteral("inputUnknownThing"))));

    const QByteArray archive = KeyedArchiver::archivedDataWithRootObject(set);
    ASSERT_FALSE(archive.isEmpty());
    const QVariant back = KeyedUnarchiver::unarchiveObjectWithData(archive);
    ASSERT_EQ(back.typeId(), QMetaType::QVariantMap);
    const QVariantMap read = back.toMap();
    EXPECT_EQ(read, set);
    EXPECT_TRUE(ps::isNull(storedValueForKey(read, QStringLiteral("inputUnknownThing"))));
    // Archiving the read-back set gives the same bytes: nothing was lost or changed in kind.
    EXPECT_EQ(KeyedArchiver::archivedDataWithRootObject(read), archive);

    intensity->setFloatValue(0.75f);
    odd->setFloatValue(0.5f);
    odd->sets = 0;
    c.editor.updateFilterParametersFromDictionary(read, vignette->filterObject.get(), false);
    EXPECT_FLOAT_EQ(intensity->floatValue(), 0.25f);
    EXPECT_EQ(odd->sets, 0);
    EXPECT_FLOAT_EQ(odd->floatValue(), 0.5f);
}
