#include <gtest/gtest.h>

#include "store/ProjectStoredForms.h"

#include "model/ParameterSet.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/image/Filter.h"

#include <cmath>
#include <limits>

namespace {

QVariant boxed(const MediaTime &t)
{
    return QVariant::fromValue(t);
}

// What a record becomes on file and back: written, archived, read back, converted.
QVariant throughArchive(const QVariant &stored)
{
    return KeyedUnarchiver::unarchiveObjectWithData(
               KeyedArchiver::archivedDataWithRootObject(QVariantMap{{"r", stored}}))
        .toMap()
        .value("r");
}

void expectTime(const QVariant &value, int64_t units, int32_t scale)
{
    ASSERT_EQ(value.metaType(), QMetaType::fromType<MediaTime>());
    const MediaTime t = value.value<MediaTime>();
    EXPECT_TRUE(t.isNumeric());
    EXPECT_EQ(t.value, units);
    EXPECT_EQ(t.timescale, scale);
}

QVariantMap drawnPath()
{
    return {{"pathPercentPoints", QVariantList{QPointF(0.25, 0.5), QPointF(0.75, 0.5)}},
            {"pathTimes", QVariantList{boxed(MediaTime::make(0, 600)), boxed(MediaTime::makeWithSeconds(1.0 / 30, 600))}},
            {"pathName", "Swoop"},
            {"pathProposedTime", boxed(MediaTime::make(1200, 600))},
            {"pathOwnKey", 42}};
}

} // namespace

TEST(ProjectStoredForms, PathRoundTripsAtItsTimeScaleAndDropsForeignKeys)
{
    const QVariantMap stored = ProjectStoredForms::storedPath(drawnPath());
    EXPECT_EQ(stored.keys(), (QStringList{"pathName", "pathPercentPoints", "pathProposedTime", "pathTimes"}));
    EXPECT_EQ(stored.value("pathPercentPoints"),
              QVariant(QVariantList{QVariantList{0.25, 0.5}, QVariantList{0.75, 0.5}}));
    EXPECT_EQ(stored.value("pathProposedTime"), QVariant(QVariantList{2.0, qint64(600)}));

    const std::optional<QVariantMap> back = ProjectStoredForms::path(throughArchive(stored));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->keys(), (QStringList{"pathName", "pathPercentPoints", "pathProposedTime", "pathTimes"}));
    const QVariantList times = back->value("pathTimes").toList();
    ASSERT_EQ(times.size(), 2);
    expectTime(times[0], 0, 600);
    expectTime(times[1], 20, 600);
    expectTime(back->value("pathProposedTime"), 1200, 600);
    EXPECT_EQ(back->value("pathPercentPoints").toList().at(1).toPointF(), QPointF(0.75, 0.5));
    EXPECT_EQ(back->value("pathName"), QVariant("Swoop"));

    // No name and no proposed time: the name stays absent, the time is the invalid pair.
    QVariantMap bare = drawnPath();
    bare.remove("pathName");
    bare.remove("pathProposedTime");
    const QVariantMap storedBare = ProjectStoredForms::storedPath(bare);
    EXPECT_FALSE(storedBare.contains("pathName"));
    const QVariantList invalid = storedBare.value("pathProposedTime").toList();
    ASSERT_EQ(invalid.size(), 2);
    EXPECT_TRUE(std::isnan(invalid[0].toDouble()));
    EXPECT_EQ(invalid[1], QVariant(qint64(0)));
    const std::optional<QVariantMap> bareBack = ProjectStoredForms::path(throughArchive(storedBare));
    ASSERT_TRUE(bareBack);
    EXPECT_FALSE(bareBack->value("pathProposedTime").value<MediaTime>().isValid());
    EXPECT_FALSE(bareBack->contains("pathName"));
}

TEST(ProjectStoredForms, MaskKeepsEveryEntryAndItsSubmaskExactly)
{
    const QVariantMap submask{{"pathPercentPoints", QVariantList{QPointF(0.1, 0.2), QPointF(0.3, 0.4)}},
                              {"pathTimes", QVariantList{boxed(MediaTime::make(1, 30)), boxed(MediaTime::make(7, 90))}},
                              {"pathProposedTime", boxed(MediaTime::invalid())},
                              {"maskType", 1}};
    QVariantMap mask = drawnPath();
    mask.remove("pathOwnKey");
    mask.insert("maskType", 2);
    mask.insert("maskClipType", 5);
    mask.insert("maskSmoothing", 0.5);
    mask.insert("maskIsEraser", false);
    mask.insert("maskSubmasks", QVariantList{submask});

    const QVariant onFile = throughArchive(ProjectStoredForms::storedMask(mask));
    ASSERT_TRUE(onFile.isValid());
    const std::optional<QVariantMap> back = ProjectStoredForms::mask(onFile);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->keys(), mask.keys());
    for (const char *key : {"maskType", "maskClipType", "maskSmoothing", "maskIsEraser", "pathName"})
        EXPECT_EQ(back->value(key).toDouble(), mask.value(key).toDouble()) << key;
    const QVariantMap subBack = back->value("maskSubmasks").toList().value(0).toMap();
    ASSERT_EQ(subBack.keys(), submask.keys());
    EXPECT_EQ(subBack.value("pathPercentPoints"), submask.value("pathPercentPoints"));
    const QVariantList subTimes = subBack.value("pathTimes").toList();
    ASSERT_EQ(subTimes.size(), 2);
    expectTime(subTimes[0], 1, 30);
    expectTime(subTimes[1], 7, 90); // kept at its own scale, not reduced
    EXPECT_FALSE(subBack.value("pathProposedTime").value<MediaTime>().isValid());
}

TEST(ProjectStoredForms, DamagedRecordsReadAsNothing)
{
    const QVariantMap good = ProjectStoredForms::storedPath(drawnPath());
    const auto with = [&good](const char *key, const QVariant &value) {
        QVariantMap m = good;
        m.insert(key, value);
        return QVariant(m);
    };
    const struct {
        const char *name;
        QVariant stored;
    } cases[] = {
        {"not a dictionary", QVariantList{}},
        {"a point of one element", with("pathPercentPoints", QVariantList{QVariantList{0.1}, QVariantList{0.2, 0.3}})},
        {"a point of three elements",
         with("pathPercentPoints", QVariantList{QVariantList{0.1, 0.2, 0.3}, QVariantList{0.2, 0.3}})},
        {"a text coordinate", with("pathPercentPoints", QVariantList{QVariantList{"0.1", 0.2}, QVariantList{0.2, 0.3}})},
        {"an infinite coordinate",
         with("pathPercentPoints", QVariantList{QVariantList{qInf(), 0.2}, QVariantList{0.2, 0.3}})},
        {"fewer times than points", with("pathTimes", QVariantList{QVariantList{0.0, 600}})},
        {"a negative time scale", with("pathProposedTime", QVariantList{1.0, -600})},
        {"a time scale past 32 bits", with("pathProposedTime", QVariantList{1.0, qint64(1) << 40})},
        {"NaN seconds at a real scale", with("pathProposedTime", QVariantList{qQNaN(), 600})},
        {"a time of one element", with("pathProposedTime", QVariantList{1.0})},
        {"a name that is not text", with("pathName", 7)},
        {"points that are not a list", with("pathPercentPoints", "many")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ProjectStoredForms::path(c.stored));
        EXPECT_FALSE(ProjectStoredForms::mask(c.stored));
    }
    EXPECT_TRUE(ProjectStoredForms::path(QVariant(good)));
    QVariantMap badMask = good;
    badMask.insert("maskType", "two");
    EXPECT_FALSE(ProjectStoredForms::mask(badMask));
    badMask = good;
    badMask.insert("maskSubmasks", QVariantList{QVariantMap{{"pathPercentPoints", QVariantList{1, 2}}}});
    EXPECT_FALSE(ProjectStoredForms::mask(badMask));
}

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

    const QVariantMap stored = ProjectStoredForms::storedKeyFrame(k, chain);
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
    const QVariantMap storedOrphan = ProjectStoredForms::storedKeyFrame(orphan, chain);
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

TEST(ProjectStoredForms, NamesAreMadeUniqueInPassesIgnoringCase)
{
    const auto named = [](std::initializer_list<const char *> names) {
        QVariantList list;
        for (const char *n : names)
            list << QVariantMap{{"pathName", n}};
        return list;
    };
    EXPECT_EQ(ProjectStoredForms::uniqueRecordName("B", named({"A"})), "B");
    EXPECT_EQ(ProjectStoredForms::uniqueRecordName("a", named({"A"})), "a 2");
    EXPECT_EQ(ProjectStoredForms::uniqueRecordName("A", named({"A", "A 2"})), "A 2 3");
}
