/*
 * Checks that a null inside an archived tree stays a null, apart from an empty string, a zero, a
 * missing object and a failed read. Round trips compare whole trees and then walk them by type.
 * Another test opens the written property list and follows its UIDs, which are indexes into
 * $objects, to see that all nulls share one NSNull object. The last builds tables by hand with
 * archiveWithTable() and classRecord(), to find out which forms of null the unarchiver accepts;
 * there an invalid QVariant means that the archive was refused.
 */
#include <gtest/gtest.h>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/PropertyList.h"

#include <QStringList>

namespace {

// Valid and of type Nullptr, unlike a default QVariant, which is invalid and stands for a failed
// read in these tests.
QVariant null()
{
    return QVariant::fromValue(nullptr);
}

// The value is a position in the object table, counted from 0.
QVariant uid(quint64 value)
{
    return QVariant::fromValue(PropertyList::UID{value});
}

quint64 uidValue(const QVariant &value)
{
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so cannot be
    // used in a function that returns one.
    EXPECT_EQ(value.metaType(), QMetaType::fromType<PropertyList::UID>());
    return value.value<PropertyList::UID>().value;
}

// A keyed archive whose object table is given as is (UIDs as PropertyList::UID values).
QByteArray archiveWithTable(const QVariantList &objects, quint64 root)
{
    // Adds nothing to the table and checks nothing, so even a malformed one reaches the unarchiver
    // as given; the caller supplies $null at index 0.
    return PropertyList::dataWithObject(QVariantMap{
        {QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver")},
        {QStringLiteral("$version"), 100000},
        {QStringLiteral("$top"), QVariantMap{{QStringLiteral("root"), uid(root)}}},
        {QStringLiteral("$objects"), objects},
    });
}

// The second argument is normally the class's own name followed by its ancestors; one case below
// leaves its own name out on purpose.
QVariantMap classRecord(const QString &name, const QVariantList &classes)
{
    return {{QStringLiteral("$classname"), name}, {QStringLiteral("$classes"), classes}};
}

// Walks a read-back tree and checks that every null came back as the null value, not as
// some other empty thing.
void expectNullsWhereExpected(const QVariant &expected, const QVariant &actual, const QString &where = "root")
{
    // Only nulls and the containers that may hold them are looked into; other values are left to
    // the caller's comparison of the whole tree.
    if (expected.typeId() == QMetaType::Nullptr) {
        EXPECT_EQ(actual.typeId(), QMetaType::Nullptr) << where.toStdString();
        return;
    }
    if (expected.typeId() == QMetaType::QVariantMap) {
        const QVariantMap e = expected.toMap(), a = actual.toMap();
        ASSERT_EQ(e.keys(), a.keys()) << where.toStdString();
        for (auto it = e.begin(); it != e.end(); ++it)
            expectNullsWhereExpected(it.value(), a.value(it.key()), where + "/" + it.key());
    } else if (expected.typeId() == QMetaType::QVariantList) {
        const QVariantList e = expected.toList(), a = actual.toList();
        // Must hold before the loop, which indexes both lists by the size of the expected one. A
        // failed ASSERT leaves only this call, so the walk goes on with the other branches.
        ASSERT_EQ(e.size(), a.size()) << where.toStdString();
        for (qsizetype i = 0; i < e.size(); ++i)
            expectNullsWhereExpected(e[i], a[i], where + "/" + QString::number(i));
    }
}

} // namespace

TEST(KeyedArchiverNull, NullsInsideArraysAndDictionariesRoundTrip)
{
    const QVariantMap tree{
        {"value", null()},
        {"list", QVariantList{1, null(), "x", QVariantList{null()}}},
        {"inner", QVariantMap{{"empty", null()}, {"deeper", QVariantMap{{"n", null()}, {"s", ""}}}}},
        {"emptyString", QString()}, // an empty string stays a string
        {"zero", 0},                // and zero a number
    };
    const QByteArray data = KeyedArchiver::archivedDataWithRootObject(tree);
    ASSERT_FALSE(data.isEmpty());
    const QVariant back = KeyedUnarchiver::unarchiveObjectWithData(data);
    ASSERT_EQ(back.typeId(), QMetaType::QVariantMap);
    EXPECT_EQ(back.toMap(), tree);
    expectNullsWhereExpected(tree, back);
    EXPECT_EQ(back.toMap().value("emptyString").typeId(), QMetaType::QString);
    // Compares the type too, because a zero turned into some other empty value could still look
    // like nothing.
    EXPECT_EQ(back.toMap().value("zero").typeId(), QMetaType::Int);

    // A null root, and nulls alone in containers.
    for (const QVariant &root : {null(), QVariant(QVariantList{null(), null()}), QVariant(QVariantMap{{"k", null()}})}) {
        const QVariant read = KeyedUnarchiver::unarchiveObjectWithData(KeyedArchiver::archivedDataWithRootObject(root));
        // Tells a null that was read from a failed read: the first is a valid QVariant, the second
        // is not.
        EXPECT_TRUE(read.isValid());
        EXPECT_EQ(read, root);
        expectNullsWhereExpected(root, read);
    }
}

TEST(KeyedArchiverNull, TheNullIsOneSharedObjectOfClassNSNull)
{
    // Three nulls at two depths, one directly in the root and two in a nested array, so sharing
    // must hold across containers.
    const QVariant tree = QVariantMap{{"a", null()}, {"b", QVariantList{null(), null()}}};
    const QVariantMap top =
        PropertyList::objectWithData(KeyedArchiver::archivedDataWithRootObject(tree), PropertyList::UIDs::Keep).toMap();
    const QVariantList objects = top.value("$objects").toList();
    ASSERT_FALSE(objects.isEmpty());

    // Goes through the whole table instead of following references, so a second null object would
    // be found even if nothing pointed to it.
    QList<quint64> nullObjects;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // Strings and numbers turn into an empty map here, and class records have no $class of
        // their own, so the next check passes over both.
        const QVariantMap object = objects.at(i).toMap();
        if (!object.contains("$class"))
            continue;
        const QVariantMap record = objects.value(qsizetype(uidValue(object.value("$class")))).toMap();
        if (record.value("$classname") != QVariant("NSNull"))
            continue;
        nullObjects.append(quint64(i));
        EXPECT_EQ(object.keys(), QStringList{"$class"}); // nothing encoded but the class
        EXPECT_EQ(record.value("$classes"), QVariant(QVariantList{"NSNull", "NSObject"}));
    }
    ASSERT_EQ(nullObjects.size(), 1);
    EXPECT_NE(nullObjects.first(), 0u) << "the null object is not the table's $null";

    // All three references name that one object.
    const QVariantMap root = objects.value(qsizetype(uidValue(top.value("$top").toMap().value("root")))).toMap();
    QList<quint64> references;
    // The member for "a" is the null itself and adds one reference; the member for "b" is the
    // array and adds its two, which makes three.
    for (const QVariant &member : root.value("NS.objects").toList()) {
        const QVariantMap object = objects.value(qsizetype(uidValue(member))).toMap();
        // Only the array has NS.objects; the null object holds nothing but its class.
        if (object.contains("NS.objects")) {
            for (const QVariant &inner : object.value("NS.objects").toList())
                references.append(uidValue(inner));
        } else {
            references.append(uidValue(member));
        }
    }
    EXPECT_EQ(references, (QList<quint64>{nullObjects.first(), nullObjects.first(), nullObjects.first()}));
}

TEST(KeyedArchiverNull, NullObjectsAreReadStrictly)
{
    const QVariantMap nullRecord = classRecord("NSNull", {"NSNull", "NSObject"});
    const QVariantMap arrayRecord = classRecord("NSArray", {"NSArray", "NSObject"});
    // Entries count from 0. In the first case 1 is the null object, the root, and uid(2) names its
    // class record. In the last, the root array at 1 has its class at 2 and names object 3 twice,
    // whose own class is at 4. A reference to 0 means nil, which is refused both as a member and
    // as the root.
    const struct {
        const char *name;
        QVariantList objects;
        quint64 root;
        bool valid;
    } cases[] = {
        {"a null as the platform writes it", {"$null", QVariantMap{{"$class", uid(2)}}, nullRecord}, 1, true},
        {"a null with something encoded", {"$null", QVariantMap{{"$class", uid(2)}, {"NS.data", 1}}, nullRecord}, 1,
         false},
        {"a class record that does not list its class",
         {"$null", QVariantMap{{"$class", uid(2)}}, classRecord("NSNull", {"NSObject"})},
         1,
         false},
        {"a class record that is not a dictionary", {"$null", QVariantMap{{"$class", uid(2)}}, "NSNull"}, 1, false},
        {"the table's $null as a member (nil is not the null object)",
         {"$null", QVariantMap{{"NS.objects", QVariantList{uid(0)}}, {"$class", uid(2)}}, arrayRecord},
         1,
         false},
        {"the table's $null as the root", {"$null"}, 0, false},
        {"a member null shared by an array",
         {"$null", QVariantMap{{"NS.objects", QVariantList{uid(3), uid(3)}}, {"$class", uid(2)}}, arrayRecord,
          QVariantMap{{"$class", uid(4)}}, nullRecord},
         1,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray data = archiveWithTable(c.objects, c.root);
        // Without this, a table that could not be written would pass as a refusal by the
        // unarchiver.
        ASSERT_FALSE(data.isEmpty());
        const QVariant read = KeyedUnarchiver::unarchiveObjectWithData(data);
        EXPECT_EQ(read.isValid(), c.valid);
    }
    // The table of the last case again, now for its value: being valid does not yet show that two
    // references to object 3 give two nulls.
    const QVariant shared = KeyedUnarchiver::unarchiveObjectWithData(
        archiveWithTable({"$null", QVariantMap{{"NS.objects", QVariantList{uid(3), uid(3)}}, {"$class", uid(2)}},
                          arrayRecord, QVariantMap{{"$class", uid(4)}}, nullRecord},
                         1));
    EXPECT_EQ(shared, QVariant(QVariantList{null(), null()}));
}
