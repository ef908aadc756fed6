// Paths, masks and tracking boxes in their stored forms: written with exactly their keys,
// read back to the same values through the keyed archive, and refused with a reason when a
// file holds anything else.

#include <gtest/gtest.h>

#include <QPointF>

#include <cmath>
#include <memory>

#include "model/MaskRecord.h"
#include "model/PathRecord.h"
#include "model/TrackingRecord.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

namespace drawnrecordstest {

// What a record becomes on file and back: archived, read back.
QVariant throughArchive(const QVariant &stored)
{
    // The value travels under a key of a map, so a list or any other variant can go through the
    // same helper. If the data does not come back as a map, toMap gives an empty one and the
    // result is an invalid variant, which the caller's own ASSERT on the parsed record then has to
    // catch.
    return KeyedUnarchiver::unarchiveObjectWithData(KeyedArchiver::archivedDataWithRootObject(QVariantMap{{"r", stored}}))
        .toMap()
        .value("r");
}

// Units and scale are compared one by one, not as seconds: 2 units at 60 and 20 at 600 are the
// same moment but would not both pass.
void expectTime(const MediaTime &t, int64_t units, int32_t scale)
{
    EXPECT_TRUE(t.isNumeric());
    EXPECT_EQ(t.value, units);
    EXPECT_EQ(t.timescale, scale);
}

// Each call builds a fresh record, so a test may change its copy and still compare with the
// unchanged one. The second time is 1/30 s at scale 600, which is 20 units; the proposed time is
// 1200 / 600 = 2 s. Points and times must stay equal in number, since a record with fewer times
// than points is refused.
PathRecord drawnPath()
{
    PathRecord path;
    path.pathName = "Swoop";
    path.pathPercentPoints = {QPointF(0.25, 0.5), QPointF(0.75, 0.5)};
    path.pathTimes = {MediaTime::make(0, 600), MediaTime::makeWithSeconds(1.0 / 30, 600)};
    path.pathProposedTime = MediaTime::make(1200, 600);
    return path;
}

TEST(DrawnRecords, APathIsStoredWithItsFourKeysAndReadBackAtItsTimeScale)
{
    const QVariantMap stored = drawnPath().storedRecord();
    // QVariantMap keeps its keys sorted, so the expected list is alphabetical whatever order the
    // record writes them in.
    EXPECT_EQ(stored.keys(), (QStringList{"pathName", "pathPercentPoints", "pathProposedTime", "pathTimes"}));
    EXPECT_EQ(stored.value("pathPercentPoints"), QVariant(QVariantList{QVariantList{0.25, 0.5}, QVariantList{0.75, 0.5}}));
    // A time is stored as a pair of seconds and scale, not units and scale: 20 units at 600 become
    // 1/30 and 600.
    EXPECT_EQ(stored.value("pathTimes"),
              QVariant(QVariantList{QVariantList{0.0, qint64(600)}, QVariantList{1.0 / 30, qint64(600)}}));
    EXPECT_EQ(stored.value("pathProposedTime"), QVariant(QVariantList{2.0, qint64(600)}));

    const std::optional<PathRecord> back = PathRecord::fromStoredRecord(throughArchive(stored));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pathName, std::optional<QString>("Swoop"));
    EXPECT_EQ(back->pathPercentPoints, drawnPath().pathPercentPoints);
    ASSERT_EQ(back->pathTimes.size(), 2);
    expectTime(back->pathTimes[0], 0, 600);
    // Seconds times scale gives the units back: 1/30 * 600 = 20.
    expectTime(back->pathTimes[1], 20, 600);
    expectTime(back->pathProposedTime, 1200, 600);
    EXPECT_EQ(*back, drawnPath());

    // No name and no start time: the name stays absent, the time is the invalid pair.
    PathRecord bare = drawnPath();
    bare.pathName.reset();
    bare.pathProposedTime = MediaTime::invalid();
    const QVariantMap storedBare = bare.storedRecord();
    EXPECT_FALSE(storedBare.contains("pathName"));
    const QVariantList invalid = storedBare.value("pathProposedTime").toList();
    // Stops the test before the two elements are indexed.
    ASSERT_EQ(invalid.size(), 2);
    // NaN does not equal itself, so this pair cannot be compared as a whole list like the valid
    // times above.
    EXPECT_TRUE(std::isnan(invalid[0].toDouble()));
    EXPECT_EQ(invalid[1], QVariant(qint64(0)));
    const std::optional<PathRecord> bareBack = PathRecord::fromStoredRecord(throughArchive(storedBare));
    ASSERT_TRUE(bareBack);
    EXPECT_FALSE(bareBack->pathProposedTime.isValid());
    EXPECT_FALSE(bareBack->pathName);
    // An absent name reads as empty text through name(); pathName itself is what tells absent from
    // empty.
    EXPECT_EQ(bareBack->name(), "");

    // Keys of its own beyond the four are not read.
    QVariantMap extra = stored;
    extra.insert("pathOwnKey", 42);
    const std::optional<PathRecord> read = PathRecord::fromStoredRecord(extra);
    ASSERT_TRUE(read);
    // Storing the record again shows that the additional key was dropped, not carried along.
    EXPECT_EQ(read->storedRecord().keys(), stored.keys());
}

TEST(DrawnRecords, AMaskKeepsEverySettingAndItsSubmasksExactly)
{
    auto submask = std::make_shared<MaskRecord>();
    submask->pathPercentPoints = {QPointF(0.1, 0.2), QPointF(0.3, 0.4)};
    // Two different scales, neither of them 600, so a submask whose times were converted to a
    // common scale would fail below. No proposed time is set, and it has to come back invalid.
    submask->pathTimes = {MediaTime::make(1, 30), MediaTime::make(7, 90)};
    submask->maskType = MaskRecord::Type::Brush;
    submask->maskBrushSize = 0.05;
    submask->maskIsEraser = true;
    MaskRecord mask;
    // Assigns just the path part of the mask; the mask's own settings keep their initial values
    // until the lines below set them.
    static_cast<PathRecord &>(mask) = drawnPath();
    mask.maskType = MaskRecord::Type::ClipShape;
    mask.maskClipType = MaskRecord::ClipShape::Triangle;
    mask.maskSmoothing = 0.5;
    mask.maskClipXPercent = 0.4;
    mask.maskClipYPercent = 0.25;
    mask.maskClipAngle = 30;
    mask.addSubmask(submask);

    const QVariantMap stored = mask.storedRecord();
    EXPECT_EQ(stored.keys(),
              (QStringList{"maskBrushSize", "maskClipAngle", "maskClipType", "maskClipXPercent", "maskClipYPercent",
                           "maskIsEraser", "maskSmoothing", "maskSubmasks", "maskType", "pathName", "pathPercentPoints",
                           "pathProposedTime", "pathTimes"}));
    // Enum settings are stored as 64-bit integers: ClipShape is 2 here and Triangle, below, is 5.
    // Renumbering either enum would change what existing files mean.
    EXPECT_EQ(stored.value("maskType"), QVariant(qint64(2)));
    EXPECT_EQ(stored.value("maskClipType"), QVariant(qint64(5)));
    // The submask keeps its boxed values: the archive writes them as its own objects.
    const QVariantMap storedSubmask = stored.value("maskSubmasks").toList().value(0).toMap();
    EXPECT_EQ(storedSubmask.value("pathPercentPoints").toList().value(1), QVariant(QPointF(0.3, 0.4)));
    // The type is checked because a plain list of seconds and scale, the form used for the mask's
    // own times, would be wrong inside a submask.
    EXPECT_EQ(storedSubmask.value("pathTimes").toList().value(1).metaType(), QMetaType::fromType<KeyedArchiveTime>());

    const std::optional<MaskRecord> back = MaskRecord::fromStoredRecord(throughArchive(stored));
    ASSERT_TRUE(back);
    // Reading makes new submask objects, so the masks have to be compared by content and not by
    // the addresses of their submasks.
    EXPECT_TRUE(back->sameContent(mask));
    EXPECT_EQ(back->maskClipType, MaskRecord::ClipShape::Triangle);
    EXPECT_EQ(back->maskClipAngle, 30.0);
    ASSERT_TRUE(back->maskSubmasks);
    ASSERT_EQ(back->maskSubmasks->size(), 1);
    const MaskRecord &subBack = *back->maskSubmasks->first();
    EXPECT_EQ(subBack.pathPercentPoints, submask->pathPercentPoints);
    expectTime(subBack.pathTimes[0], 1, 30);
    expectTime(subBack.pathTimes[1], 7, 90); // kept at its own scale, not reduced
    EXPECT_FALSE(subBack.pathProposedTime.isValid());
    EXPECT_TRUE(subBack.maskIsEraser);
    EXPECT_EQ(subBack.maskType, MaskRecord::Type::Brush);

    // A mask that never had a submask writes none; one whose last submask went writes an
    // empty list.
    MaskRecord plain;
    EXPECT_FALSE(plain.storedRecord().contains("maskSubmasks"));
    // Removal goes by the object's address and reports whether it was found, so the second call
    // with the same pointer returns false.
    EXPECT_TRUE(mask.removeSubmask(submask.get()));
    EXPECT_FALSE(mask.removeSubmask(submask.get()));
    EXPECT_EQ(mask.storedRecord().value("maskSubmasks"), QVariant(QVariantList()));

    // Settings a file leaves out take their initial values.
    const std::optional<MaskRecord> sparse =
        MaskRecord::fromStoredRecord(QVariantMap{{"pathName", "Blob"}, {"maskType", 1}});
    // Neither points nor times are required, and the type may be a plain int although the record
    // writes a 64-bit one.
    ASSERT_TRUE(sparse);
    EXPECT_EQ(sparse->maskType, MaskRecord::Type::Brush);
    EXPECT_EQ(sparse->maskBrushSize, 0.1);
    EXPECT_EQ(sparse->maskClipType, MaskRecord::ClipShape::Rectangle);
    EXPECT_FALSE(sparse->maskSubmasks);
}

TEST(DrawnRecords, DamagedRecordsAreRefusedWithAReason)
{
    const QVariantMap good = drawnPath().storedRecord();
    // Copies the good record and replaces one key, so a refusal can be put down to that key alone.
    const auto with = [&good](const char *key, const QVariant &value) {
        QVariantMap m = good;
        m.insert(key, value);
        return QVariant(m);
    };
    // The cases with a bad point still hold two points, matching the two times of the good record;
    // otherwise the count could be the cause of the refusal. NaN seconds are refused at scale 600,
    // while the invalid time of the first test pairs NaN with scale 0.
    const struct {
        const char *name;
        QVariant stored;
    } cases[] = {
        {"not a dictionary", QVariantList{}},
        {"a point of one element", with("pathPercentPoints", QVariantList{QVariantList{0.1}, QVariantList{0.2, 0.3}})},
        {"a point of three elements",
         with("pathPercentPoints", QVariantList{QVariantList{0.1, 0.2, 0.3}, QVariantList{0.2, 0.3}})},
        {"a text coordinate", with("pathPercentPoints", QVariantList{QVariantList{"0.1", 0.2}, QVariantList{0.2, 0.3}})},
        {"a boolean coordinate", with("pathPercentPoints", QVariantList{QVariantList{true, 0.2}, QVariantList{0.2, 0.3}})},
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
        QString reason;
        EXPECT_FALSE(PathRecord::fromStoredRecord(c.stored, &reason));
        EXPECT_FALSE(reason.isEmpty());
        // A mask reads the same path keys and has to refuse them too; the reason argument may be
        // left out.
        EXPECT_FALSE(MaskRecord::fromStoredRecord(c.stored));
    }
    // The control: unchanged, the record is accepted, so the refusals above come from the replaced
    // values.
    EXPECT_TRUE(PathRecord::fromStoredRecord(QVariant(good)));

    QVariantList tooMany;
    // The bound is inclusive, which makes one entry more than the maximum.
    for (qsizetype i = 0; i <= MaskRecord::maximumSubmasks; ++i)
        tooMany.append(QVariantMap());
    // Even an empty list under this key makes a submask count as nested.
    const QVariantMap ownSubmask{{"maskSubmasks", QVariantList{}}};
    // Submasks take boxed values: a point must be a QPointF with a KeyedArchiveTime beside it. The
    // "stored points" case has a proper boxed time and fails on its list-form point, though that
    // form is right for the mask's own points.
    const struct {
        const char *name;
        const char *key;
        QVariant value;
    } maskCases[] = {
        {"a type that is text", "maskType", "two"},
        {"a type outside 0 to 2", "maskType", 3},
        {"a type that is not whole", "maskType", 1.5},
        {"a clip shape of 0", "maskClipType", 0},
        {"a clip shape past 5", "maskClipType", 6},
        {"an infinite angle", "maskClipAngle", qInf()},
        {"submasks that are not a list", "maskSubmasks", QVariantMap{}},
        {"a submask of stored points", "maskSubmasks",
         QVariantList{QVariantMap{{"pathPercentPoints", QVariantList{QVariantList{0.1, 0.2}}},
                                  {"pathTimes", QVariantList{QVariant::fromValue(KeyedArchiveTime{0, 600, 1, 0})}}}}},
        {"a submask with a point and no time", "maskSubmasks",
         QVariantList{QVariantMap{{"pathPercentPoints", QVariantList{QPointF(0.1, 0.2)}}}}},
        {"a submask with submasks", "maskSubmasks", QVariantList{ownSubmask}},
        {"too many submasks", "maskSubmasks", tooMany},
    };
    for (const auto &c : maskCases) {
        SCOPED_TRACE(c.name);
        QVariantMap bad = good;
        bad.insert(c.key, c.value);
        QString reason;
        EXPECT_FALSE(MaskRecord::fromStoredRecord(bad, &reason));
        EXPECT_FALSE(reason.isEmpty());
    }
    QVariantMap flag = good;
    // A number is accepted for a flag, whereas a boolean is refused for a coordinate.
    flag.insert("maskIsEraser", 1);
    const std::optional<MaskRecord> numberFlag = MaskRecord::fromStoredRecord(flag);
    ASSERT_TRUE(numberFlag) << "a flag written as a number";
    EXPECT_TRUE(numberFlag->maskIsEraser);
}

TEST(DrawnRecords, ATrackingBoxIsReadWithinItsRanges)
{
    TrackingRecord box;
    // A tracking box holds exactly one point; the table below refuses none and two.
    box.pathPercentPoints = {QPointF(0.4, 0.6)};
    box.pathName = "Ball";
    box.trackingXPercent = 0.2;
    box.trackingYPercent = 0.1;
    box.trackingType = TrackingRecord::Type::Fast;
    // 0.5 is exact in both float and double, so the comparison after the round trip needs no
    // tolerance.
    box.trackingTolerance = 0.5f;
    const QVariantMap stored = box.storedRecord();
    // Neither pathTimes nor pathProposedTime is written, unlike for a path or mask.
    EXPECT_EQ(stored.keys(), (QStringList{"pathName", "pathPercentPoints", "trackingTolerance", "trackingType",
                                          "trackingXPercent", "trackingYPercent"}));
    const std::optional<TrackingRecord> back = TrackingRecord::fromStoredRecord(throughArchive(stored));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, box);

    // An invalid variant stands for a missing key, so the pathName row checks that a tracking box
    // needs a name, which a path may lack. A width of 0.0 and one of 1.5 lie outside the accepted
    // range.
    const struct {
        const char *key;
        QVariant value;
    } cases[] = {
        {"pathPercentPoints", QVariantList{}},
        {"pathPercentPoints", QVariantList{QVariantList{0.1, 0.2}, QVariantList{0.3, 0.4}}},
        {"pathName", QVariant()},
        {"trackingXPercent", 0.0},
        {"trackingYPercent", 1.5},
        {"trackingType", 2},
        {"trackingType", 0.0},
        {"trackingTolerance", -0.1},
        {"trackingTolerance", "high"},
    };
    for (const auto &c : cases) {
        // Several rows share a key, so the trace adds the value; list values have no text form and
        // print as blank.
        SCOPED_TRACE(testing::Message() << c.key << " " << c.value.toString().toStdString());
        QVariantMap bad = stored;
        if (c.value.isValid())
            bad.insert(c.key, c.value);
        else
            bad.remove(c.key);
        QString reason;
        EXPECT_FALSE(TrackingRecord::fromStoredRecord(bad, &reason));
        EXPECT_FALSE(reason.isEmpty());
    }
}

TEST(DrawnRecords, NamesAreMadeUniqueInPassesIgnoringCase)
{
    EXPECT_EQ(uniqueRecordName("B", {"A"}), "B");
    // The comparison ignores case, but the result keeps the case that was asked for.
    EXPECT_EQ(uniqueRecordName("a", {"A"}), "a 2");
    // Each pass adds its number to the previous result, not to the first name: "A" is taken, "A 2"
    // is taken, so the next try is "A 2 3" and not "A 3".
    EXPECT_EQ(uniqueRecordName("A", {"A", "A 2"}), "A 2 3");
    EXPECT_TRUE(drawnPath().isNamed("SWOOP"));
}

} // namespace drawnrecordstest
