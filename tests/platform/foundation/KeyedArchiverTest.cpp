/*
 * Tests a keyed-archive writer and reader, and the property-list layer under them. sampleTree()
 * supplies a broad tree, which goes through the writer and back through the reader, and
 * expectSameTree() compares the two ends. For input the writer would not produce, ArchiveBuilder
 * assembles object tables with libplist, and handMadeBinaryList() lays down raw bytes that go
 * straight to the property-list parser. A refusal shows as an invalid QVariant on reading, and as
 * empty data or false on writing. Each test builds its own data, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListBuilder.h"
#include "support/FileSizeLimit.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPointF>
#include <QRectF>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <plist/plist.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

namespace {

// Integer kinds are one kind, as are the real kinds; everything else must match exactly.
QString kindOf(const QVariant &v)
{
    // Widths within a kind are merged because a reader may hand back a narrower or wider type than
    // was written. Bool stays outside the integers, falling to the default as "bool", so true and
    // 1 compare as different.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return "integer";
    case QMetaType::Double:
    case QMetaType::Float:
        return "real";
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return "dictionary";
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return "array";
    default:
        return v.metaType().name();
    }
}

// Recurses in step through both trees, with where carrying the path, such as
// root/clips/0/startTime, into each failure message. A failed ASSERT returns only from the current
// call, so a mismatch ends that branch while its siblings are still compared.
void expectSameTree(const QVariant &expected, const QVariant &actual, const QString &where = "root")
{
    // The kinds must agree before any conversion below, since toMap(), toList() or toLongLong() on
    // a wrong type would quietly yield an empty or zero value.
    ASSERT_EQ(kindOf(expected), kindOf(actual)) << where.toStdString();
    const QString kind = kindOf(expected);
    if (kind == "dictionary") {
        const QVariantMap e = expected.toMap(), a = actual.toMap();
        // QVariantMap keeps its keys sorted, so this compares the sets of keys whatever order they
        // had in the archive. It also guarantees that the value lookups below find their key.
        ASSERT_EQ(e.keys(), a.keys()) << where.toStdString();
        for (auto it = e.begin(); it != e.end(); ++it)
            expectSameTree(it.value(), a.value(it.key()), where + "/" + it.key());
    } else if (kind == "array") {
        const QVariantList e = expected.toList(), a = actual.toList();
        // Equal sizes are asserted first because the loop indexes both lists by the size of the
        // expected one.
        ASSERT_EQ(e.size(), a.size()) << where.toStdString();
        for (qsizetype i = 0; i < e.size(); ++i)
            expectSameTree(e[i], a[i], where + "/" + QString::number(i));
    } else if (kind == "integer") {
        EXPECT_EQ(expected.toLongLong(), actual.toLongLong()) << where.toStdString();
    } else if (kind == "real") {
        // The comparison is exact, with no tolerance: a real has to come back as the same double.
        // A NaN would fail here even against itself.
        EXPECT_EQ(expected.toDouble(), actual.toDouble()) << where.toStdString();
    } else {
        EXPECT_EQ(expected, actual) << where.toStdString();
    }
}

// The tree most round trips use. It puts easily confused values side by side: 1 and true, 0 and
// 0.0, an empty string and empty data, an empty map and an empty list. Two of the SHA-256 archives
// further down embed it as well, so a change here changes their digests.
QVariantMap sampleTree()
{
    QVariantMap clip;
    clip["startTime"] = 1.5;
    clip["scaleFactor"] = 1.0; // a whole-valued real stays a real
    clip["isReversed"] = false;
    clip["transitionType"] = 3;
    // The length is passed explicitly because the data begins with a zero byte: a length taken
    // from the C string would be 0. Three bytes, the word with its two spaces (10) and the last
    // zero make 14.
    clip["bookmarkData"] = QByteArray("\x00\x01\xff bookmark \x00", 14);
    QVariantMap root;
    root["fileURL"] = QByteArray("OMBK\x00\x01", 6);
    root["globalTrimStart"] = 0.25;
    root["preferencesWantsCustomSettings"] = true;
    root["preferencesFPS"] = 0.0;
    root["preferencesWidth"] = 0;
    root["presetFilterIdentifier"] = qint64(std::numeric_limits<qint64>::max()); // not-found
    // Five thousand million does not fit in 32 bits, so this needs a 64-bit negative integer,
    // while minusOne below is the smallest case of the same sign.
    root["negative"] = qint64(-5'000'000'000LL);
    root["minusOne"] = -1;
    root["one"] = 1;   // an integer, not a boolean
    root["yes"] = true; // a boolean, not an integer
    // The text mixes an accented letter, a symbol, an emoji and Japanese. The emoji lies outside
    // the 16-bit range, so it takes a surrogate pair in UTF-16.
    root["name"] = QString::fromUtf8("Cl\xc3\xadp \xe2\x9c\x93 \xf0\x9f\x8e\xac \xe6\x97\xa5\xe6\x9c\xac");
    root["empty"] = QString();
    root["$null"] = QStringLiteral("$null"); // the table's marker is not a reserved word for values
    root["emptyData"] = QByteArray();
    // The odd 123 milliseconds show whether fractions of a second survive.
    root["created"] = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123LL, Qt::UTC);
    // One day before 1970, so the time is negative against the Unix epoch as well as against 2001,
    // from which property lists count their dates.
    root["before2001"] = QDateTime::fromMSecsSinceEpoch(-86'400'000LL, Qt::UTC);
    root["preferencesColor"] = QVariantList{0.1, 0.2, 0.3};
    // Putting clip in twice makes two references to one implicitly shared map. The empty map and
    // empty list after it check that containers without members keep their kind.
    root["clips"] = QVariantList{clip, clip, QVariantMap(), QVariantList()};
    root["tags"] = QStringList{"a", "b", "a"};
    root["nested"] = QVariantMap{{"deeper", QVariantMap{{"list", QVariantList{QVariantList{1, 2.5, "x"}}}}}};
    return root;
}

// Only borrows root, which the caller still has to free. The bytes are copied into the QByteArray
// before libplist's buffer is released.
QByteArray libplistBinary(plist_t root)
{
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bytes, &length);
    const QByteArray data(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    return data;
}

// Builds keyed archives with libplist, for files our writer would never produce.

class ArchiveBuilder
{
public:
    // Slot 0 holds the "$null" marker from the start, so the first object a test adds gets index
    // 1, and UID 0 means nil.
    ArchiveBuilder() : m_objects(plist_new_array()) { add(plist_new_string("$null")); }
    ~ArchiveBuilder() { plist_free(m_objects); }

    // Takes ownership of node and returns its index in the table, which is the number a UID needs
    // to refer to it. Indexes stay stable because objects are only appended or replaced in place.
    uint64_t add(plist_t node)
    {
        plist_array_append_item(m_objects, node);
        return plist_array_get_size(m_objects) - 1;
    }
    // Adds the record that an object's "$class" UID points to: the class name, and the chain of
    // classes from it up to NSObject. The chain has just these two links even for mutable classes.
    uint64_t classRecord(const char *name)
    {
        plist_t record = plist_new_dict();
        plist_t classes = plist_new_array();
        plist_array_append_item(classes, plist_new_string(name));
        plist_array_append_item(classes, plist_new_string("NSObject"));
        plist_dict_set_item(record, "$classes", classes);
        plist_dict_set_item(record, "$classname", plist_new_string(name));
        return add(record);
    }
    // Builds the array of references that "NS.keys" and "NS.objects" hold. The numbers are not
    // checked against the table, which lets tests point outside it.
    static plist_t uids(std::initializer_list<uint64_t> list)
    {
        plist_t array = plist_new_array();
        for (uint64_t uid : list)
            plist_array_append_item(array, plist_new_uid(uid));
        return array;
    }
    // The returned node still belongs to the table, so callers may edit it in place but must not
    // free it.
    plist_t object(uint64_t index) { return plist_array_get_item(m_objects, uint32_t(index)); }
    // libplist frees the node that stood at this index, so a pointer obtained earlier from
    // object() for the same index is dead afterwards.
    void replace(uint64_t index, plist_t node) { plist_array_set_item(m_objects, node, uint32_t(index)); }
    uint64_t count() const { return plist_array_get_size(m_objects); }

    // Wraps the table in the archive header and serialises it. Takes ownership of root. Call it
    // once, as the last step: the builder is left with an empty table that lacks even the "$null"
    // entry, so later indexes would be off by one.
    QByteArray finish(plist_t root, const char *archiver = "NSKeyedArchiver", uint64_t version = 100000)
    {
        plist_t top = plist_new_dict();
        plist_dict_set_item(top, "$archiver", plist_new_string(archiver));
        plist_dict_set_item(top, "$version", plist_new_uint(version));
        plist_t topDict = plist_new_dict();
        plist_dict_set_item(topDict, "root", root);
        plist_dict_set_item(top, "$top", topDict);
        plist_dict_set_item(top, "$objects", m_objects);
        m_objects = plist_new_array(); // the old table now belongs to `top`
        const QByteArray data = libplistBinary(top);
        // Frees the header, the root reference and the whole object table together. The destructor
        // then frees only the fresh empty array, so nothing is released twice.
        plist_free(top);
        return data;
    }

    // {"$class": NSDictionary, "NS.keys": [...], "NS.objects": [...]} appended to the table.
    uint64_t dictionary(plist_t keys, plist_t objects, const char *className = "NSDictionary")
    {
        // The class record goes in before the object itself, so the object lands at the old
        // count() plus 1. The self-referring array in the tests relies on this order.
        const uint64_t cls = classRecord(className);
        plist_t dict = plist_new_dict();
        // A null argument leaves the entry out altogether. That is how this method also makes
        // arrays, which have no "NS.keys", and objects with a missing member.
        if (keys)
            plist_dict_set_item(dict, "NS.keys", keys);
        if (objects)
            plist_dict_set_item(dict, "NS.objects", objects);
        plist_dict_set_item(dict, "$class", plist_new_uid(cls));
        return add(dict);
    }

private:
    plist_t m_objects;
};

// A binary property list written byte by byte (one-byte references, two-byte offsets),
// to reach object tables that libplist's own writer never makes.
QByteArray handMadeBinaryList(const std::vector<QByteArray> &objects, uint8_t top = 0)
{
    // The layout is an 8-byte header, the objects, a table with the offset of each object, and a
    // 32-byte trailer. For an array {1, 1} and a one-byte leaf the objects start at 8 and 11, the
    // offset table at 12, and the file is 12 + 4 + 32 = 48 bytes long.
    QByteArray data("bplist00");
    QByteArray offsets;
    for (const QByteArray &object : objects) {
        // Offsets are big-endian and two bytes wide, so the objects have to end below 65536.
        offsets.append(char(data.size() >> 8));
        offsets.append(char(data.size() & 0xFF));
        data.append(object);
    }
    const qsizetype tableOffset = data.size();
    data.append(offsets);
    // The trailer's last three fields are 8-byte big-endian numbers: object count, top object and
    // table offset. Only their low bytes are set here, which limits a list to 255 objects.
    QByteArray trailer(32, '\0');
    trailer[6] = 2; // offset size
    trailer[7] = 1; // reference size
    trailer[15] = char(objects.size());
    trailer[23] = char(top);
    trailer[30] = char(tableOffset >> 8);
    trailer[31] = char(tableOffset & 0xFF);
    return data + trailer;
}

QByteArray arrayObject(std::initializer_list<uint8_t> refs)
{
    // The high half of the marker says array and the low half is the count, so two references give
    // 0xA2. This form holds at most 14 references, because a low half of 15 means that a separate
    // count follows.
    QByteArray object(1, char(0xA0 | refs.size()));
    for (uint8_t ref : refs)
        object.append(char(ref));
    return object;
}

} // namespace

TEST(KeyedArchiver, RoundTripsANestedTreeKeepingNumberKindsApart)
{
    const QVariantMap tree = sampleTree();
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(tree);
    // Writing reports a failure as empty data, so this separates a writer that refused from a
    // reader that did.
    ASSERT_FALSE(data.isEmpty());
    const QVariant back = KeyedUnarchiver::unarchiveObjectWithData(data);
    ASSERT_TRUE(back.isValid());
    expectSameTree(tree, back);
    const QVariantMap map = back.toMap();
    // expectSameTree() treats all integer widths as one kind, so the concrete types the reader
    // chooses are pinned here. A whole-valued 0.0 must not come back as an integer.
    EXPECT_EQ(map["one"].typeId(), QMetaType::Int);
    EXPECT_EQ(map["yes"].typeId(), QMetaType::Bool);
    EXPECT_EQ(map["preferencesFPS"].typeId(), QMetaType::Double);
    EXPECT_EQ(map["presetFilterIdentifier"].toLongLong(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(map["created"].toDateTime().toMSecsSinceEpoch(), 1'700'000'000'123LL);

    // Plain roots round-trip too.
    for (const QVariant &root : {QVariant(QStringLiteral("just a string")), QVariant(42), QVariant(QVariantList())})
        expectSameTree(root, KeyedUnarchiver::unarchiveObjectWithData(KeyedArchiver::archivedDataWithRootObject(root)));
}

TEST(KeyedArchiver, WritesTheKeyedArchiveLayout)
{
    // Reading the archive as an ordinary property list, with UIDs kept, exposes the raw table
    // instead of the decoded tree.
    const QVariantMap top = PropertyList::objectWithData(KeyedArchiver::archivedDataWithRootObject(
                                                             QVariantMap{{"key", "value"}}),
                                                         PropertyList::UIDs::Keep)
                                .toMap();
    // The lambda returns a value, so it cannot use ASSERT, which returns nothing. A member of the
    // wrong type is reported by the EXPECT, and the test goes on.
    auto uid = [](const QVariant &value) {
        EXPECT_EQ(value.metaType(), QMetaType::fromType<PropertyList::UID>());
        return qsizetype(value.value<PropertyList::UID>().value);
    };
    EXPECT_EQ(top.value("$archiver"), QVariant("NSKeyedArchiver"));
    EXPECT_EQ(top.value("$version"), QVariant(100000));
    const QVariantList objects = top.value("$objects").toList();
    // The least this tree needs is the marker, the dictionary, "key", "value" and the class
    // record, which makes five.
    ASSERT_GE(objects.size(), 5);
    EXPECT_EQ(objects[0], QVariant("$null"));
    const qsizetype root = uid(top.value("$top").toMap().value("root"));
    EXPECT_EQ(root, 1); // the root comes first, as in the platform's archives

    // value() gives an invalid QVariant for an index out of range, so a wrong UID shows up as a
    // failed comparison rather than a crash.
    const QVariantMap dict = objects.value(root).toMap();
    const QVariantList keys = dict.value("NS.keys").toList();
    const QVariantList values = dict.value("NS.objects").toList();
    ASSERT_EQ(keys.size(), 1);
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(objects.value(uid(keys[0])), QVariant("key"));
    EXPECT_EQ(objects.value(uid(values[0])), QVariant("value"));
    const QVariantMap record = objects.value(uid(dict.value("$class"))).toMap();
    EXPECT_EQ(record.value("$classname"), QVariant("NSDictionary"));
    EXPECT_EQ(record.value("$classes"), QVariant(QVariantList{"NSDictionary", "NSObject"}));
}

TEST(KeyedArchiver, RefusesTreesItCannotWriteFaithfully)
{
    QVariantList deep;
    // Each pass makes the old list the single element of a new one, which adds one level, so the
    // result ends past the depth limit.
    for (int i = 0; i < KeyedArchiver::maximumObjectDepth + 5; ++i)
        deep = QVariantList{QVariant(deep)};
    const struct {
        const char *name;
        QVariant value;
    } cases[] = {
        {"invalid root", QVariant()},
        {"rectangle", QVariant(QRectF(1, 2, 3, 4))},
        {"point that is not finite", QVariant(QPointF(qQNaN(), 2))},
        {"invalid member", QVariantMap{{"a", 1}, {"b", QVariant()}}},
        {"string with NUL", QVariant(QString("a") + QChar(0) + "b")},
        {"key with NUL", QVariantMap{{QString("k") + QChar(0), 1}}},
        {"unsigned beyond signed range", QVariant(std::numeric_limits<quint64>::max())},
        {"invalid date", QVariant(QDateTime())},
        {"too deep", QVariant(deep)},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("existing.ombrelfx");
    // A good archive goes to the path first, so each refused write below has something it could
    // damage.
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(QVariantMap{{"kept", true}}, path));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(KeyedArchiver::archivedDataWithRootObject(c.value).isEmpty());
        EXPECT_FALSE(KeyedArchiver::archiveRootObjectToFile(c.value, path));
    }
    // A refused write leaves the previous file whole, and no temporary file behind.
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithFile(path).toMap().value("kept"), QVariant(true));
    // The Hidden filter matters, as a leftover whose name starts with a dot would otherwise go
    // unlisted.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"existing.ombrelfx"});
}

TEST(KeyedArchiver, FileRoundTripAndUnreadablePlaces)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("project.ombrelfx");
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(sampleTree(), path));
    expectSameTree(sampleTree(), KeyedUnarchiver::unarchiveObjectWithFile(path));
    // Writing to the same path again must replace the content: only the second tree may be
    // readable afterwards, and the folder must still hold one file.
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(QVariantMap{{"second", 2}}, path));
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithFile(path).toMap().value("second"), QVariant(2));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"project.ombrelfx"});

    // No process opens this pipe for writing, so an ordinary blocking open for reading would wait
    // forever and hang the test run.
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile(fifo).isValid()); // must not block
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile(dir.path()).isValid());
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithFile(dir.filePath("missing")).isValid());
    // The writer is expected to fail when the parent folders are missing, not to create them.
    EXPECT_FALSE(KeyedArchiver::archiveRootObjectToFile(QVariantMap(), dir.filePath("no/such/folder/x")));

    // A disk that takes only part of the bytes: the write fails, and the previous file stays
    // whole with no temporary file behind.
    {
        // The limit object lives only inside these braces, so the checks after them run once it is
        // gone.
        FileSizeLimit limit(64);
        EXPECT_FALSE(KeyedArchiver::archiveRootObjectToFile(sampleTree(), path));
    }
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithFile(path).toMap().value("second"), QVariant(2));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"project.ombrelfx"});
}

TEST(KeyedUnarchiver, DamagedDataReadsAsNothing)
{
    const QByteArray good = KeyedArchiver::archivedDataWithRootObject(sampleTree());
    ASSERT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(good).isValid());

    // Every truncation fails.
    for (qsizetype length = 0; length < good.size(); ++length)
        ASSERT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(good.left(length)).isValid()) << length;

    // Random bytes, with and without the right magic, and single corrupted bytes: any
    // result is acceptable as long as reading survives it (the sanitizers watch).
    std::mt19937 random(20261213);
    for (int round = 0; round < 200; ++round) {
        QByteArray noise(qsizetype(random() % 600), '\0');
        for (char &byte : noise)
            byte = char(random());
        // Noise without the magic must be refused. With the magic in front, the next call checks
        // only that reading returns.
        EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(noise).isValid());
        KeyedUnarchiver::unarchiveObjectWithData("bplist00" + noise);
    }
    for (qsizetype i = 0; i < good.size(); ++i) {
        QByteArray damaged = good;
        // Flips one bit in each byte in turn: bit 0 of byte 0, bit 1 of byte 1, and again bit 0 at
        // byte 8.
        damaged[i] = char(damaged[i] ^ char(1u << (i % 8)));
        KeyedUnarchiver::unarchiveObjectWithData(damaged);
    }

    // Property lists that are not keyed archives.
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(PropertyList::dataWithObject(sampleTree())).isValid());
    char *xml = nullptr;
    uint32_t xmlLength = 0;
    plist_t parsed = nullptr;
    plist_from_bin(good.constData(), uint32_t(good.size()), &parsed);
    ASSERT_NE(parsed, nullptr);
    plist_to_xml(parsed, &xml, &xmlLength);
    // Freed before the assertion below, which would leave the function on failure and leak the
    // tree.
    plist_free(parsed);
    ASSERT_NE(xml, nullptr);
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(QByteArray(xml, xmlLength)).isValid()); // binary only
    plist_to_xml_free(xml);
}

TEST(KeyedUnarchiver, ForeignOrMalformedArchivesReadAsNothing)
{
    using Build = std::function<QByteArray(ArchiveBuilder &)>;
    // The two helpers add the smallest valid value and key. Their order of use decides the
    // indexes, and both append to the table of the builder they are given.
    const auto one = [](ArchiveBuilder &b) { return b.add(plist_new_uint(1)); };
    const auto key = [](ArchiveBuilder &b) { return b.add(plist_new_string("k")); };
    const struct {
        const char *name;
        bool valid;
        Build build;
    } cases[] = {
        {"well-formed dictionary (control)", true,
         [&](ArchiveBuilder &b) {
             // The objects land at 1 for the key, 2 for the value, 3 for the class record and 4
             // for the dictionary. The mutable class name has to be accepted like the plain one,
             // and most cases below break a single thing in this shape.
             const uint64_t k = key(b), v = one(b);
             return b.finish(plist_new_uid(b.dictionary(ArchiveBuilder::uids({k}), ArchiveBuilder::uids({v}),
                                                        "NSMutableDictionary")));
         }},
        {"NS.keys not an array", false,
         [&](ArchiveBuilder &b) {
             // The keys entry is a UID to an integer, where an array of UIDs belongs.
             const uint64_t v = one(b);
             return b.finish(plist_new_uid(b.dictionary(plist_new_uid(v), ArchiveBuilder::uids({v}))));
         }},
        {"NS.keys and NS.objects of different lengths", false,
         [&](ArchiveBuilder &b) {
             const uint64_t k = key(b), v = one(b);
             return b.finish(plist_new_uid(b.dictionary(ArchiveBuilder::uids({k}), ArchiveBuilder::uids({v, v}))));
         }},
        {"NS.objects missing", false,
         [&](ArchiveBuilder &b) {
             return b.finish(plist_new_uid(b.dictionary(ArchiveBuilder::uids({key(b)}), nullptr)));
         }},
        {"key that is not a string", false,
         [&](ArchiveBuilder &b) {
             const uint64_t v = one(b);
             return b.finish(plist_new_uid(b.dictionary(ArchiveBuilder::uids({v}), ArchiveBuilder::uids({v}))));
         }},
        {"duplicate keys", false,
         [&](ArchiveBuilder &b) {
             // One key object is named twice, so both entries have the same text. Keeping either
             // one would silently lose a member, hence the refusal.
             const uint64_t k = key(b), v = one(b);
             return b.finish(
                 plist_new_uid(b.dictionary(ArchiveBuilder::uids({k, k}), ArchiveBuilder::uids({v, v}))));
         }},
        {"root UID out of range", false, [&](ArchiveBuilder &b) { return b.finish(plist_new_uid(999)); }},
        {"member UID out of range", false,
         [&](ArchiveBuilder &b) {
             return b.finish(plist_new_uid(b.dictionary(nullptr, ArchiveBuilder::uids({4242}), "NSArray")));
         }},
        {"nil member", false,
         [&](ArchiveBuilder &b) {
             // UID 0 is in range but names the "$null" marker, which cannot be a member of an
             // array.
             return b.finish(plist_new_uid(b.dictionary(nullptr, ArchiveBuilder::uids({0}), "NSArray")));
         }},
        {"root not a UID", false, [&](ArchiveBuilder &b) { return b.finish(plist_new_uint(one(b))); }},
        {"array containing itself", false,
         [&](ArchiveBuilder &b) {
             // With only the marker in the table count() is 1, so the class record gets index 1
             // and the array index 2, which is 1 + 1.
             const uint64_t self = b.count() + 1; // after its class record
             return b.finish(plist_new_uid(b.dictionary(nullptr, ArchiveBuilder::uids({self}), "NSArray")));
         }},
        {"two dictionaries referring to each other", false,
         [&](ArchiveBuilder &b) {
             const uint64_t k = key(b);
             // The second dictionary has no index yet, so the first starts with 0 as its member.
             // Once the second exists, that entry is replaced with its UID: 3 then points to 5 and
             // 5 back to 3, a cycle through two objects.
             const uint64_t first = b.dictionary(ArchiveBuilder::uids({k}), ArchiveBuilder::uids({0}));
             const uint64_t second = b.dictionary(ArchiveBuilder::uids({k}), ArchiveBuilder::uids({first}));
             plist_dict_set_item(b.object(first), "NS.objects", ArchiveBuilder::uids({second}));
             return b.finish(plist_new_uid(first));
         }},
        {"class we do not know", false,
         [&](ArchiveBuilder &b) {
             return b.finish(plist_new_uid(b.dictionary(nullptr, ArchiveBuilder::uids({}), "NSURL")));
         }},
        {"object without $class", false,
         [&](ArchiveBuilder &b) {
             // Assembled by hand because dictionary() puts a "$class" into each object it makes.
             plist_t dict = plist_new_dict();
             plist_dict_set_item(dict, "NS.objects", ArchiveBuilder::uids({}));
             return b.finish(plist_new_uid(b.add(dict)));
         }},
        {"class record without $classes", false,
         [&](ArchiveBuilder &b) {
             const uint64_t array = b.dictionary(nullptr, ArchiveBuilder::uids({}), "NSArray");
             uint64_t cls = 0;
             // dictionary() returns only the array's index, so the class record is found by
             // reading the UID back out of the array.
             plist_get_uid_val(plist_dict_get_item(b.object(array), "$class"), &cls);
             plist_dict_remove_item(b.object(cls), "$classes");
             return b.finish(plist_new_uid(array));
         }},
        {"date that is not a number", false,
         [&](ArchiveBuilder &b) {
             const uint64_t cls = b.classRecord("NSDate");
             plist_t date = plist_new_dict();
             plist_dict_set_item(date, "NS.time", plist_new_string("yesterday"));
             plist_dict_set_item(date, "$class", plist_new_uid(cls));
             return b.finish(plist_new_uid(b.add(date)));
         }},
        {"date that is not finite", false,
         [&](ArchiveBuilder &b) {
             const uint64_t cls = b.classRecord("NSDate");
             plist_t date = plist_new_dict();
             plist_dict_set_item(date, "NS.time", plist_new_real(std::numeric_limits<double>::infinity()));
             plist_dict_set_item(date, "$class", plist_new_uid(cls));
             return b.finish(plist_new_uid(b.add(date)));
         }},
        {"plain array in the table", false,
         [&](ArchiveBuilder &b) { return b.finish(plist_new_uid(b.add(plist_new_array()))); }},
        {"other archiver", false, [&](ArchiveBuilder &b) { return b.finish(plist_new_uid(one(b)), "Other"); }},
        {"other version", false,
         [&](ArchiveBuilder &b) { return b.finish(plist_new_uid(one(b)), "NSKeyedArchiver", 7); }},
        {"table not starting with $null", false,
         [&](ArchiveBuilder &b) {
             // The root is a plain integer that would otherwise read, which leaves the first table
             // entry as the only reason for a refusal.
             b.replace(0, plist_new_string("null"));
             return b.finish(plist_new_uid(one(b)));
         }},
        {"mutable string and inline data (platform forms)", true,
         [&](ArchiveBuilder &b) {
             // An array with one string wrapped in its own object under "NS.string" and one bare
             // data node directly in the table. Both forms must be read.
             const uint64_t cls = b.classRecord("NSMutableString");
             plist_t text = plist_new_dict();
             plist_dict_set_item(text, "NS.string", plist_new_string("text"));
             plist_dict_set_item(text, "$class", plist_new_uid(cls));
             const uint64_t t = b.add(text);
             const uint64_t d = b.add(plist_new_data("ab", 2));
             return b.finish(plist_new_uid(b.dictionary(nullptr, ArchiveBuilder::uids({t, d}), "NSMutableArray")));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ArchiveBuilder builder;
        const QByteArray data = c.build(builder);
        // Guards the cases that expect a refusal: if building the archive had failed, empty data
        // would be refused as well and the case would pass without testing anything.
        ASSERT_FALSE(data.isEmpty());
        EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(data).isValid(), c.valid);
    }
}

TEST(KeyedUnarchiver, DeepOrSharedObjectGraphsAreBounded)
{
    // A chain of arrays deeper than the limit, built through UIDs.
    ArchiveBuilder deep;
    // One class record serves the whole chain, so the table grows by one object for each level.
    const uint64_t cls = deep.classRecord("NSArray");
    uint64_t previous = deep.add(plist_new_uint(1));
    for (int i = 0; i < KeyedArchiver::maximumObjectDepth + 10; ++i) {
        plist_t array = plist_new_dict();
        plist_dict_set_item(array, "NS.objects", ArchiveBuilder::uids({previous}));
        plist_dict_set_item(array, "$class", plist_new_uid(cls));
        previous = deep.add(array);
    }
    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(deep.finish(plist_new_uid(previous))).isValid());

    // Levels of arrays each holding the next one twice: 2^(levels + 1) - 1 values once
    // expanded. Shared objects are decoded once and stay shared, so a tree within the budget
    // reads quickly and stays small; one past it (2^40 values) is refused with its reason.
    const auto doubling = [](int levels) {
        // The table stays tiny however many values it stands for: the marker, the class record,
        // the leaf and one array for each level, so 43 objects for 40 levels.
        ArchiveBuilder shared;
        const uint64_t sharedClass = shared.classRecord("NSArray");
        uint64_t below = shared.add(plist_new_string("leaf"));
        for (int i = 0; i < levels; ++i) {
            plist_t array = plist_new_dict();
            plist_dict_set_item(array, "NS.objects", ArchiveBuilder::uids({below, below}));
            plist_dict_set_item(array, "$class", plist_new_uid(sharedClass));
            below = shared.add(array);
        }
        return shared.finish(plist_new_uid(below));
    };
    KeyedUnarchiver::ReadReport report;
    QVariant tree = KeyedUnarchiver::unarchiveObjectWithData(doubling(20), &report);
    ASSERT_TRUE(tree.isValid());
    // The report counts values as if each reference were expanded: 20 levels give 2^21 - 1 =
    // 2,097,151, which is within the budget of 10,000,000.
    EXPECT_EQ(report.values, (quint64(1) << 21) - 1);
    EXPECT_TRUE(report.reason.isEmpty());
    // Compares the addresses of the elements, not their contents. constData() is used on both
    // layers because a writable access would detach the lists and give each its own copy.
    EXPECT_EQ(static_cast<const QVariantList *>(tree.toList().value(0).constData())->constData(),
              static_cast<const QVariantList *>(tree.toList().value(1).constData())->constData())
        << "the two references share one list";
    // Going down one side is enough: 20 steps lead from the root to the leaf, where visiting each
    // path would mean more than a million.
    for (int i = 0; i < 20; ++i)
        tree = tree.toList().value(1);
    EXPECT_EQ(tree, QVariant("leaf"));

    EXPECT_FALSE(KeyedUnarchiver::unarchiveObjectWithData(doubling(40), &report).isValid());
    // The marks between groups of digits depend on the locale, so the expected number is formatted
    // with the default locale instead of being written out.
    EXPECT_TRUE(report.reason.contains(QLocale().toString(10'000'000) + " values")) << report.reason.toStdString();
}

TEST(KeyedArchiver, WritesASharedValueOnceAndAgreesWithTheReaderOnItsBudget)
{
    // One list of 500 points (and one block of data) referred to from 200 places: written
    // once, read back with the same values, each reference counted by both sides.
    QVariantList points;
    // Every point is a list of two reals. Appending points to the maps below copies only a
    // reference, as Qt containers share their storage until one is changed.
    for (int i = 0; i < 500; ++i)
        points.append(QVariant(QVariantList{i * 0.5, -i * 0.25}));
    const QByteArray bytes(4096, 'b');
    QVariantList records;
    for (int i = 0; i < 200; ++i)
        records.append(QVariantMap{{"points", points}, {"bytes", bytes}});
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(QVariantMap{{"records", records}});
    ASSERT_FALSE(data.isEmpty());
    // The 4096 bytes of data alone would take 819,200 bytes if they were repeated for all 200
    // records.
    EXPECT_LT(data.size(), 60'000) << "the shared list and data are written once, not 200 times (1 MB)";
    KeyedUnarchiver::ReadReport report;
    const QVariant back = KeyedUnarchiver::unarchiveObjectWithData(data, &report);
    expectSameTree(QVariantMap{{"records", records}}, back);
    // The root, its key, the list, and per record: itself, 2 keys, the bytes, the points
    // list of 500 pairs of 3 values.
    EXPECT_EQ(report.values, 3 + 200 * (1 + 2 + 1 + 1 + 500 * 3));

    // Values made apart are not matched, however equal: two equal lists stay two objects.
    const QByteArray apart = KeyedArchiver::archivedDataWithRootObject(
        QVariantList{QVariantList{1.5, 2.5}, QVariantList{1.5, 2.5}});
    // Copies of one QVariant share the storage of its list, so this holds two references to a
    // single list.
    const QByteArray once = KeyedArchiver::archivedDataWithRootObject(QVariantList{points.first(), points.first()});
    EXPECT_GT(apart.size(), once.size());

    // A tree the reader would refuse is not written: doubling levels of one shared list,
    // and the same nesting as deep as the limit allows once and too deep when shared below.
    QVariant doubling = QString("leaf");
    // Each level holds two references to the level below, so memory use stays at 25 small lists
    // while the count reaches 2^26 - 1 = 67,108,863, past the budget of 10,000,000.
    for (int i = 0; i < 25; ++i)
        doubling = QVariantList{doubling, doubling};
    EXPECT_TRUE(KeyedArchiver::archivedDataWithRootObject(doubling).isEmpty()) << "2^26 values";
    QVariant within = QString("leaf");
    for (int i = 0; i < 20; ++i)
        within = QVariantList{within, within};
    const QByteArray written = KeyedArchiver::archivedDataWithRootObject(within);
    ASSERT_FALSE(written.isEmpty());
    // 20 levels stand for over two million values, so a file this small is possible only if each
    // level is written once.
    EXPECT_LT(written.size(), 4000);
    EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithData(written).isValid());

    QVariant deep = QString("leaf");
    // Leaves maximumObjectDepth - 1 lists around the leaf, so one more list on top reaches the
    // limit exactly and two go past it. The writer therefore has to check the depth at each place
    // a shared list appears, not just where it is first written.
    for (int i = 0; i < KeyedArchiver::maximumObjectDepth - 1; ++i)
        deep = QVariantList{deep};
    EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(QVariantList{deep, deep}).isEmpty());
    EXPECT_TRUE(KeyedArchiver::archivedDataWithRootObject(QVariantList{deep, QVariantList{deep}}).isEmpty())
        << "the shared list, already written, lies one level too deep at its second place";
}

// Archives of the same tree keep the same bytes from one version of the writer to the next:
// files written before read as they always did, and a saved project that did not change
// is not rewritten differently. The trees cover every kind of value, shared and unshared
// lists, dictionaries and data, and tables large enough for two- and four-byte references
// and offsets; each archive's SHA-256 was taken from the writer as it stood.
TEST(KeyedArchiver, TheSameTreeKeepsTheSameBytes)
{
    // Returns the digest as a std::string so that a mismatch is printed as readable hex.
    const auto sha = [](const QVariant &tree) {
        const QByteArray data = KeyedArchiver::archivedDataWithRootObject(tree);
        EXPECT_FALSE(data.isEmpty());
        return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().toStdString();
    };
    // Adds the kinds sampleTree() leaves out because a plain property list has to hold it too: a
    // boxed point, a time, a null and a dictionary keyed by data.
    QVariantMap sample = sampleTree();
    sample["point"] = QPointF(0.1, -2.5);
    sample["time"] = QVariant::fromValue(KeyedArchiveTime{20, 600, 1, 0});
    sample["null"] = QVariant::fromValue(nullptr);
    sample["index"] = QVariant::fromValue(KeyedArchiveDataDictionary{{QByteArray("a"), 1}, {QByteArray("b"), QVariantList{2, 3}}});
    const QVariantList shared{1.5, QStringLiteral("shared"), QByteArray("xyz")};
    sample["twice"] = QVariantList{shared, shared};

    // Keyframe-like records, as a project holds them: each its own dictionaries, all of them
    // referring to one shared set of values.
    const auto records = [&](int count) {
        // Built once for each call and outside the loop, so the odd-numbered records share this
        // one map, while the even ones get a map of their own holding their number.
        const QVariantMap data{{"presetFilters", QVariantList{"CIColorControls"}},
                               {"presetValues", QVariantList{QVariantMap{{"value", QVariantMap{{"inputSaturation", 0.5}}}}}}};
        QVariantList list;
        // The values vary with i to spread over the encodings: the shift yields integers of many
        // widths, such as 39 << 39 = 21,440,476,741,632 at i = 39, and stays far below 2^63 for
        // 4000 records. The names repeat after 500, so equal strings recur as separately made
        // values.
        for (int i = 0; i < count; ++i) {
            list.append(QVariantMap{{"updated", false},
                                    {"previous", QByteArray()},
                                    {"time", i * 0.01},
                                    {"data", i % 2 ? data : QVariantMap{{"presetFilters", QVariantList{i}}}},
                                    {"filter", qint64(i) << (i % 40)},
                                    {"name", QStringLiteral("key %1 \u00e9").arg(i % 500)}});
        }
        return QVariantMap{{"records", list}, {"sample", sample}};
    };
    // The sample is part of all three trees, so editing it changes all three digests at once. If
    // only the writer was touched, a mismatch means that its bytes changed, even when the archive
    // still reads back correctly.
    EXPECT_EQ(sha(sample), "b294b2f6b9f769cbe176727bbdcfdb8555dba75d80292e6ad4ddfd9f231ee831");
    EXPECT_EQ(sha(records(20)), "e7abcd7fb4c64f10c5b1209f3ab16300f109c6ce64be2103fcd4ee3d7e5e6fd0");
    EXPECT_EQ(sha(records(4000)), "6119817e4654aa269e024ed4b42dfdfde8614c7e5a240d1232e4f87e16f6ed62");
}

TEST(PropertyList, ObjectTablesThatWouldDefeatTheParserAreRefused)
{
    const QByteArray leaf("\x09", 1); // true
    // Sanity: the hand-made writer produces lists the checked parser accepts.
    EXPECT_EQ(PropertyList::objectWithData(handMadeBinaryList({arrayObject({1, 1}), leaf})),
              QVariant(QVariantList{true, true}));

    std::vector<QByteArray> laughs; // 24 levels of arrays referring to the next one 8 times
    // Object i refers to object i + 1, and the leaf comes last at index 24. The file takes 8 + 217
    // + 50 + 32 = 307 bytes, yet expands to 8^24 leaves, so the parser has to count before it
    // expands.
    for (uint8_t i = 0; i < 24; ++i)
        laughs.push_back(arrayObject({uint8_t(i + 1), uint8_t(i + 1), uint8_t(i + 1), uint8_t(i + 1),
                                      uint8_t(i + 1), uint8_t(i + 1), uint8_t(i + 1), uint8_t(i + 1)}));
    laughs.push_back(leaf);

    std::vector<QByteArray> tooDeep;
    // 200 levels still fit the one-byte references and the one-byte object count, with the leaf at
    // index 200.
    for (uint8_t i = 0; i < 200; ++i)
        tooDeep.push_back(arrayObject({uint8_t(i + 1)}));
    tooDeep.push_back(leaf);

    QByteArray badOffset = handMadeBinaryList({leaf});
    // The file is 43 bytes long: 8 for the header, 1 for the leaf, 2 for its offset and 32 for the
    // trailer. The offset therefore sits 34 bytes from the end, and it now reads 0x7FFF = 32767.
    badOffset[badOffset.size() - 34] = char(0x7F); // the offset of object 0 points past the table
    badOffset[badOffset.size() - 33] = char(0xFF);

    // Raw objects pass an explicit length because several contain zero bytes, which would end a C
    // string early. The literal "\x53" "a\0b" is split since a is also a hex digit and would be
    // taken into the escape.
    const struct {
        const char *name;
        QByteArray data;
    } cases[] = {
        {"array containing itself", handMadeBinaryList({arrayObject({0})})},
        {"two arrays containing each other", handMadeBinaryList({arrayObject({1}), arrayObject({0})})},
        {"reference out of range", handMadeBinaryList({arrayObject({7}), leaf})},
        {"shared containers expanding beyond the budget", handMadeBinaryList(laughs)},
        {"nesting beyond the limit", handMadeBinaryList(tooDeep)},
        {"offset outside the object area", badOffset},
        {"dictionary key that is not a string", handMadeBinaryList({QByteArray("\xD1\x01\x01", 3), leaf})},
        {"count longer than the file", handMadeBinaryList({QByteArray("\x4F\x13\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10)})},
        {"top object out of range", handMadeBinaryList({leaf}, 5)},
        {"text with a NUL", handMadeBinaryList({QByteArray("\x53" "a\0b", 4)})},
        {"unicode text with a NUL", handMadeBinaryList({QByteArray("\x62\x00\x61\x00\x00", 5)})},
        {"dictionary repeating a key, once in each string form",
         handMadeBinaryList({QByteArray("\xD2\x01\x02\x03\x03", 5), QByteArray("\x51k", 2),
                             QByteArray("\x61\x00k", 3), leaf})},
        {"date that is not a number", handMadeBinaryList({arrayObject({1}), QByteArray("\x33\x7F\xF8\0\0\0\0\0\0", 9)})},
        {"integer past the signed 64-bit range",
         handMadeBinaryList({arrayObject({1}), QByteArray("\x14\0\0\0\0\0\0\0\0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 17)})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both modes are tried. None of these lists contains a UID, so the refusal in the plain
        // mode comes from the damage and not from the rule against UIDs.
        EXPECT_FALSE(PropertyList::objectWithData(c.data, PropertyList::UIDs::Keep).isValid());
        EXPECT_FALSE(PropertyList::objectWithData(c.data).isValid());
    }
}

TEST(PropertyList, PlainListsRoundTrip)
{
    const QByteArray data = PropertyList::dataWithObject(sampleTree());
    ASSERT_FALSE(data.isEmpty());
    expectSameTree(sampleTree(), PropertyList::objectWithData(data));
    // A point has a boxed form in keyed archives but none in a plain property list, so it is
    // refused here.
    EXPECT_TRUE(PropertyList::dataWithObject(QVariant(QPointF())).isEmpty());
    // UIDs belong to keyed archives: a plain read refuses them.
    const QByteArray archive = KeyedArchiver::archivedDataWithRootObject(sampleTree());
    EXPECT_FALSE(PropertyList::objectWithData(archive).isValid());
    EXPECT_TRUE(PropertyList::objectWithData(archive, PropertyList::UIDs::Keep).isValid());
}

TEST(KeyedArchiver, LibplistReadsOurArchivesAndWeReadItsOwn)
{
    const QByteArray ours = KeyedArchiver::archivedDataWithRootObject(sampleTree());
    plist_t parsed = nullptr;
    plist_from_bin(ours.constData(), uint32_t(ours.size()), &parsed);
    ASSERT_NE(parsed, nullptr);
    char *archiver = nullptr;
    // libplist hands out a copy of the string that the caller owns, which is why it is released
    // with free() below.
    plist_get_string_val(plist_dict_get_item(parsed, "$archiver"), &archiver);
    ASSERT_NE(archiver, nullptr);
    EXPECT_STREQ(archiver, "NSKeyedArchiver");
    free(archiver);
    // libplist writes the same table back in its own layout; that must read the same.
    const QByteArray theirs = libplistBinary(parsed);
    plist_free(parsed);
    // If libplist had produced the same bytes, the comparison that follows would only repeat the
    // ordinary round trip.
    EXPECT_NE(theirs, ours);
    expectSameTree(sampleTree(), KeyedUnarchiver::unarchiveObjectWithData(theirs));
}

TEST(KeyedArchiver, PlistutilReadsOurArchives)
{
    // The tool is looked up on the PATH, and the test is skipped rather than failed on a machine
    // without it.
    const QString plistutil = QStandardPaths::findExecutable("plistutil");
    if (plistutil.isEmpty())
        GTEST_SKIP() << "plistutil is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath("preset");
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(sampleTree(), path));
    QProcess process;
    // Without an output option plistutil prints to standard output, and a binary list given as
    // input comes out as XML.
    process.start(plistutil, {"-i", path});
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    const QString xml = QString::fromUtf8(process.readAllStandardOutput());
    // The checks look for fragments, not the whole text, as the layout is up to the tool. XML
    // property lists have no UID type, so a reference appears as a dictionary with the key CF$UID.
    EXPECT_TRUE(xml.contains("<string>NSKeyedArchiver</string>"));
    EXPECT_TRUE(xml.contains("<key>$top</key>"));
    EXPECT_TRUE(xml.contains("<key>NS.keys</key>"));
    EXPECT_TRUE(xml.contains("<key>CF$UID</key>"));
    EXPECT_TRUE(xml.contains(QString::fromUtf8("\xf0\x9f\x8e\xac"))); // unicode text survives
}

TEST(KeyedArchiver, BoxedPointsAndTimesComeBackAsTheSameValues)
{
    const KeyedArchiveTime time{20, 600, 1, 0};
    const KeyedArchiveTime odd{-7, 0, 0x1f, 3}; // invalid and flagged: kept as it is
    // One third has no finite decimal form, and the second point has coordinates near the two ends
    // of the range of double, which makes them demanding for a point kept as text.
    const QVariantMap tree{{"points", QVariantList{QPointF(0.1, 1.0 / 3.0), QPointF(-2e300, 5e-324)}},
                           {"times", QVariantList{QVariant::fromValue(time), QVariant::fromValue(odd)}}};
    const QVariant back = KeyedUnarchiver::unarchiveObjectWithData(KeyedArchiver::archivedDataWithRootObject(tree));
    ASSERT_TRUE(back.isValid());
    const QVariantList points = back.toMap().value("points").toList();
    const QVariantList times = back.toMap().value("times").toList();
    ASSERT_EQ(points.size(), 2);
    ASSERT_EQ(times.size(), 2);
    for (int i = 0; i < 2; ++i) {
        // The types are checked apart from the values, because converting a QVariant of another
        // type gives a default value instead of an error.
        EXPECT_EQ(points[i].typeId(), QMetaType::QPointF);
        EXPECT_EQ(times[i].metaType(), QMetaType::fromType<KeyedArchiveTime>());
    }
    EXPECT_EQ(points[0].toPointF(), QPointF(0.1, 1.0 / 3.0));
    EXPECT_EQ(points[1].toPointF(), QPointF(-2e300, 5e-324));
    EXPECT_EQ(times[0].value<KeyedArchiveTime>(), time);
    EXPECT_EQ(times[1].value<KeyedArchiveTime>(), odd);
}

TEST(KeyedUnarchiver, BoxedValuesOfAnyOtherShapeAreRefused)
{
    // Builds an archive whose root is one boxed object: the class record at index 1 and the object
    // at 2. Strings stay strings and other values go in as unsigned integers, so the member maps
    // must not hold negative numbers.
    const auto archiveOf = [](const QVariantMap &boxed, const char *className) {
        ArchiveBuilder b;
        plist_t members = plist_new_dict();
        for (auto it = boxed.begin(); it != boxed.end(); ++it) {
            if (it.value().typeId() == QMetaType::QString)
                plist_dict_set_item(members, it.key().toUtf8().constData(),
                                    plist_new_string(it.value().toString().toUtf8().constData()));
            else
                plist_dict_set_item(members, it.key().toUtf8().constData(), plist_new_uint(uint64_t(it.value().toLongLong())));
        }
        plist_dict_set_item(members, "$class", plist_new_uid(b.classRecord(className)));
        return b.finish(plist_new_uid(b.add(members)));
    };
    // Two accepted shapes serve as controls. The refused cases start from them and alter a member,
    // so a refusal can be traced to that change.
    const QVariantMap point{{"NS.special", 1}, {"NS.pointval", "{1, 2}"}};
    const QVariantMap time{{"value", 1}, {"timescale", 600}, {"flags", 1}, {"epoch", 0}};
    const struct {
        const char *name;
        QVariantMap boxed;
        const char *className;
        bool valid;
    } cases[] = {
        {"point (control)", point, "NSValue", true},
        {"time (control)", time, "OmbrelMediaTime", true},
        {"a rectangle's kind", QVariantMap{{"NS.special", 2}, {"NS.rectval", "{{0, 0}, {1, 1}}"}}, "NSValue", false},
        {"three coordinates", QVariantMap{{"NS.special", 1}, {"NS.pointval", "{1, 2, 3}"}}, "NSValue", false},
        {"not a number", QVariantMap{{"NS.special", 1}, {"NS.pointval", "{nan, 2}"}}, "NSValue", false},
        {"no braces", QVariantMap{{"NS.special", 1}, {"NS.pointval", "1, 2"}}, "NSValue", false},
        {"time without epoch", QVariantMap{{"value", 1}, {"timescale", 600}, {"flags", 1}}, "OmbrelMediaTime", false},
        {"time scale past 32 bits",
         QVariantMap{{"value", 1}, {"timescale", qint64(1) << 40}, {"flags", 1}, {"epoch", 0}}, "OmbrelMediaTime",
         false},
        {"flags past 32 bits", QVariantMap{{"value", 1}, {"timescale", 600}, {"flags", qint64(1) << 33}, {"epoch", 0}},
         "OmbrelMediaTime", false},
    };
    // With the controls in the same loop, a reader that refused every boxed value would fail too.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(archiveOf(c.boxed, c.className)).isValid(), c.valid);
    }
}

// A dictionary of literal keys keeps every member, however many the record names.
TEST(PropertyListBuilderTest, ADictionaryOfLiteralKeysKeepsEveryMember)
{
    for (int keys : {1, 8, 11}) {
        // Must hold at least as many names as the largest count in the loop, since at() indexes it
        // without a check.
        static const char *const names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"};
        PropertyListBuilder plist;
        std::vector<PropertyListBuilder::Index> values;
        // Each value equals its position, so a member stored under the wrong key is noticed. The
        // values have to exist before the dictionary, which refers to them by index.
        for (int i = 0; i < keys; ++i)
            values.push_back(plist.integer(i));
        const auto at = [&](int i) { return std::pair<const char *, PropertyListBuilder::Index>(names[i], values[size_t(i)]); };
        // The members are passed as a braced list, whose length is fixed when the code is
        // compiled, so each count needs its own call.
        const PropertyListBuilder::Index top = keys == 1 ? plist.dictionary({at(0)})
                                               : keys == 8 ? plist.dictionary({at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7)})
                                                           : plist.dictionary({at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7),
                                                                               at(8), at(9), at(10)});
        const QVariantMap read = PropertyList::objectWithData(plist.finish(top)).toMap();
        // The size is checked first because a missing key reads as 0, which for the first name
        // would look like the right value.
        ASSERT_EQ(read.size(), keys) << keys << " keys";
        for (int i = 0; i < keys; ++i)
            EXPECT_EQ(read.value(QString::fromLatin1(names[i])).toLongLong(), i) << names[i];
    }
}
