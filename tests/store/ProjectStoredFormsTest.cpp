#include <gtest/gtest.h>

#include "store/ProjectStoredForms.h"

#include "model/ParameterSet.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/image/Filter.h"

#include <cmath>
#include <limits>

namespace {

// What a record becomes on file and back: written, archived, read back, converted.
QVariant throughArchive(const QVariant &stored)
{
    return KeyedUnarchiver::unarchiveObjectWithData(
               KeyedArchiver::archivedDataWithRootObject(QVariantMap{{"r", stored}}))
        .toMap()
        .value("r");
}

} // namespace

TEST(ProjectStoredForms, KeyFramesSortTheirValuesAndNameTheirChainIndex)
{
    auto entry = std::make_shared<FilterEntry>();
    entry->filterObject = Filter::filterWithName(QStringLiteral("CIGaussianBlur"));
    ASSERT_TRUE(entry->filterObject);
    auto removed = Filter::filterWithName(QStringLiteral("CIGaussianBlur"));
    const std::optional<QList<FilterEntryRef>> chain = QList<FilterEntryRef>{entry};

    const auto value = [](const char *key) {
        return QVariant(QVariantMap{{ParameterSet::presetFilterValue, QVariantMap{{key, 1.0}}},
                                    {ParameterSet::presetFilterIndex, 0},
                                    {ParameterSet::presetFilterIdentifier, ParameterSet::notFound}});
    };
    KeyFrame k;
    k.filterKeyFrameFilter = entry->filterObject.get();
    k.filterKeyFrameTime = MediaTime::make(90, 30);
    k.filterKeyFrameData = {{ParameterSet::presetFilters, QVariantList{"CIGaussianBlur"}},
                            {ParameterSet::presetValues,
                             QVariantList{value("inputRadius"), value("inputAngle"), value("inputCenter")}}};
    k.filterKeyFrameInterpolated = true;
    k.filterKeyFrameAngleDirection = 1;

    const QVariantMap stored = ProjectStoredForms::storedKeyFrame(k, ProjectStoredForms::chainIndexes(chain));
    EXPECT_EQ(stored.size(), 7);
    EXPECT_EQ(stored.value("filterKeyFrameFilter"), QVariant(qint64(0)));
    EXPECT_EQ(stored.value("filterKeyFrameTime"), QVariant(3.0));
    EXPECT_EQ(stored.value("filterKeyFrameUpdated"), QVariant(false));
    EXPECT_EQ(stored.value("filterKeyFramePreviousData"), QVariant(QByteArray()));
    const auto keysOf = [](const QVariantMap &data) {
        QStringList keys;
        for (const QVariant &v : data.value(ParameterSet::presetValues).toList())
            keys << v.toMap().value(ParameterSet::presetFilterValue).toMap().firstKey();
        return keys;
    };
    const QStringList sorted{"inputAngle", "inputCenter", "inputRadius"};
    EXPECT_EQ(keysOf(k.filterKeyFrameData), sorted); // the record in memory too

    const auto chainEntry = [&](qint64 i) { return i < chain->size() ? chain->at(i) : FilterEntryRef(); };
    const std::shared_ptr<KeyFrame> back =
        ProjectStoredForms::keyFrame(throughArchive(stored), chainEntry, 600, 0);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->filterKeyFrameFilter.data(), entry->filterObject.get());
    EXPECT_EQ(back->filterKeyFrameTime.value, 1800);
    EXPECT_EQ(back->filterKeyFrameTime.timescale, 600);
    EXPECT_TRUE(back->filterKeyFrameInterpolated);
    EXPECT_EQ(back->filterKeyFrameAngleDirection, 1);
    EXPECT_EQ(keysOf(back->filterKeyFrameData), sorted);

    // A keyframe of an effect no longer in the chain: written as not found, dropped on load.
    KeyFrame orphan = k;
    orphan.filterKeyFrameFilter = removed.get();
    const QVariantMap storedOrphan = ProjectStoredForms::storedKeyFrame(orphan, ProjectStoredForms::chainIndexes(chain));
    EXPECT_EQ(storedOrphan.value("filterKeyFrameFilter"), QVariant(ParameterSet::notFound));
    EXPECT_FALSE(ProjectStoredForms::keyFrame(throughArchive(storedOrphan), chainEntry, 600, 0));

    // Damaged: no time, a time below zero, data that is not a parameter set.
    for (const auto &[key, bad] : std::initializer_list<std::pair<const char *, QVariant>>{
             {"filterKeyFrameTime", qQNaN()}, {"filterKeyFrameTime", -1.0}, {"filterKeyFrameData", "data"}}) {
        QVariantMap damaged = stored;
        damaged.insert(key, bad);
        EXPECT_FALSE(ProjectStoredForms::keyFrame(damaged, chainEntry, 600, 0)) << key;
    }
    // Missing optional keys take the defaults.
    QVariantMap plain = stored;
    plain.remove("filterKeyFrameInterpolated");
    plain.remove("filterKeyFrameAngleDirection");
    const auto defaults = ProjectStoredForms::keyFrame(plain, chainEntry, 600, 1);
    ASSERT_TRUE(defaults);
    EXPECT_FALSE(defaults->filterKeyFrameInterpolated);
    EXPECT_EQ(defaults->filterKeyFrameAngleDirection, 1);
}
