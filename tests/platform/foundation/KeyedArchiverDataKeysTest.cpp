/*
 * Checks dictionaries keyed by bytes on their way through the keyed archiver and back. One test
 * makes round trips through both classes, one opens the written property list to look at its
 * object table, and one feeds the unarchiver tables built by hand. In such a table objects name
 * each other by UID, an index into $objects. The hand-built tables have a fixed layout that the
 * helpers share: $null at 0, the root at 1, two class records at 2 and 3, the common value at 4
 * and the keys from 5 on.
 */
#include <gtest/gtest.h>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"

#include <QTemporaryDir>

namespace keyedarchiverdatakeystest {

// The UID type makes the property list store a reference; a bare integer would be stored as a
// number.
QVariant uid(quint64 index)
{
    return QVariant::fromValue(PropertyList::UID{index});
}

// An archive whose root dictionary has the given key objects (each already in the table
// as given) mapped to one shared data value: for key mixtures our writer never makes.
QByteArray archiveWithKeys(const QVariantList &keyObjects)
{
    QVariantList objects{QStringLiteral("$null")};
    // These must match the order in which the objects are appended below.
    const quint64 dictionaryClass = 2, dataClass = 3, value = 4;
    QVariantList keys, values;
    // The root needs the indexes of its keys, which are not known yet, so an empty entry holds
    // place 1.
    objects << QVariant() // the root, filled below
            << QVariantMap{{"$classname", "NSDictionary"}, {"$classes", QVariantList{"NSDictionary", "NSObject"}}}
            << QVariantMap{{"$classname", "NSData"}, {"$classes", QVariantList{"NSData", "NSObject"}}}
            << QVariantMap{{"NS.data", QByteArray("value")}, {"$class", uid(dataClass)}};
    for (const QVariant &key : keyObjects) {
        objects << key;
        // The key just appended is the last object: with five entries before it, the first key
        // gets index 5 and the second 6.
        keys << uid(quint64(objects.size() - 1));
        values << uid(value);
    }
    // The two lists run in parallel: the key at one position belongs to the value at the same
    // position.
    objects[1] = QVariantMap{{"NS.keys", keys}, {"NS.objects", values}, {"$class", uid(dictionaryClass)}};
    QVariantMap top{{"$archiver", "NSKeyedArchiver"},
                    {"$version", 100000},
                    {"$top", QVariantMap{{"root", uid(1)}}},
                    {"$objects", objects}};
    return PropertyList::dataWithObject(top);
}

// Fits only tables from archiveWithKeys(), where index 3 is the NSData class record.
QVariant dataObject(const QByteArray &bytes)
{
    return QVariantMap{{"NS.data", bytes}, {"$class", uid(3)}};
}

} // namespace keyedarchiverdatakeystest

TEST(KeyedArchiverDataKeys, DataKeyedDictionariesRoundTripAtTheRootAndNested)
{
    KeyedArchiveDataDictionary index;
    index.insert(QByteArrayLiteral("OMBK\x00\x01 source"), QByteArrayLiteral("OMBK\x00\x01 reversed"));
    // The length is given because the bytes include a zero; from the pointer alone QByteArray
    // would stop there and keep one byte.
    index.insert(QByteArray("\xff\x00", 2), QByteArray());
    index.insert(QByteArray(), QStringLiteral("an empty key is a key"));
    for (const QVariant &root : {QVariant::fromValue(index),
                                 QVariant(QVariantMap{{"references", QVariant::fromValue(index)}, {"n", 1}})}) {
        const QVariant back = KeyedUnarchiver::unarchiveObjectWithData(KeyedArchiver::archivedDataWithRootObject(root));
        ASSERT_TRUE(back.isValid());
        // Takes the dictionary out of the outer map in the nested case, so both roots go through
        // the same checks.
        const QVariant dictionary = back.typeId() == QMetaType::QVariantMap ? back.toMap().value("references") : back;
        ASSERT_EQ(dictionary.metaType(), QMetaType::fromType<KeyedArchiveDataDictionary>());
        EXPECT_EQ(dictionary.value<KeyedArchiveDataDictionary>(), index);
    }
    // An empty dictionary has no key to tell its kind: it reads as the ordinary one.
    const QVariant empty = KeyedUnarchiver::unarchiveObjectWithData(
        KeyedArchiver::archivedDataWithRootObject(QVariant::fromValue(KeyedArchiveDataDictionary())));
    EXPECT_EQ(empty.typeId(), QMetaType::QVariantMap);
    EXPECT_TRUE(empty.toMap().isEmpty());

    // Written atomically, as every archive: a refused tree leaves the file as it was.
    QTemporaryDir dir;
    const QString path = dir.filePath("references");
    ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(QVariant::fromValue(index), path));
    KeyedArchiveDataDictionary bad = index;
    // An invalid QVariant is not the null value and has no archived form, so this one entry makes
    // the whole tree refused.
    bad.insert("k", QVariant());
    EXPECT_FALSE(KeyedArchiver::archiveRootObjectToFile(QVariant::fromValue(bad), path));
    EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithFile(path).value<KeyedArchiveDataDictionary>(), index);
}

TEST(KeyedArchiverDataKeys, KeysAreArchivedAsDataObjects)
{
    KeyedArchiveDataDictionary index;
    index.insert("a", QByteArray("b"));
    // Keeping the UIDs leaves the references as they were written, so that they can be followed by
    // hand below.
    const QVariantMap top = PropertyList::objectWithData(
                                KeyedArchiver::archivedDataWithRootObject(QVariant::fromValue(index)),
                                PropertyList::UIDs::Keep)
                                .toMap();
    const QVariantList objects = top.value("$objects").toList();
    // Follows one reference. QList::value() gives an invalid QVariant for an index out of range,
    // so a wrong reference ends in an empty map and a failed check, not a crash.
    const auto at = [&](const QVariant &ref) { return objects.value(qsizetype(ref.value<PropertyList::UID>().value)).toMap(); };
    const QVariantMap root = at(top.value("$top").toMap().value("root"));
    const QVariantMap key = at(root.value("NS.keys").toList().value(0));
    EXPECT_EQ(key.value("NS.data"), QVariant(QByteArray("a")));
    EXPECT_EQ(at(key.value("$class")).value("$classname"), QVariant("NSData"));
    EXPECT_EQ(at(root.value("$class")).value("$classname"), QVariant("NSDictionary"));
}

TEST(KeyedArchiverDataKeys, MixedRepeatedOrOtherKeysAreRefused)
{
    using namespace keyedarchiverdatakeystest;
    // The two controls show that the hand-built table itself is accepted, so a refusal must come
    // from the keys. "The same data twice" makes two objects, at 5 and 6, with equal bytes: the
    // content repeats, not the reference.
    const struct {
        const char *name;
        QVariantList keys;
        bool valid;
    } cases[] = {
        {"data keys (control)", {dataObject("a"), dataObject("b")}, true},
        {"string keys (control)", {QString("a"), QString("b")}, true},
        {"string then data", {QString("a"), dataObject("b")}, false},
        {"data then string", {dataObject("a"), QString("b")}, false},
        {"the same data twice", {dataObject("a"), dataObject("a")}, false},
        {"a number key", {42}, false},
        {"inline data key", {QByteArray("a")}, true}, // data may stand inline, as in the platform's files
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray archive = archiveWithKeys(c.keys);
        // An archive that could not be built would also read as invalid, and the refusals would
        // pass for the wrong reason.
        ASSERT_FALSE(archive.isEmpty());
        EXPECT_EQ(KeyedUnarchiver::unarchiveObjectWithData(archive).isValid(), c.valid);
    }
}
