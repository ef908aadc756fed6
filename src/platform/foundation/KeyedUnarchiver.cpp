#include "platform/foundation/KeyedUnarchiver.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListTable.h"
#include "platform/foundation/RegularFile.h"

#include <QDateTime>
#include <QPointF>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

namespace keyedunarchiver {

constexpr qint64 referenceDateMs = 978307200000LL; // 2001-01-01T00:00:00Z
// Dates further than this from the reference date are taken as damage (about 3 million
// years: far beyond any file time, well inside QDateTime's range).
constexpr double maximumSeconds = 1e14;
constexpr quint64 none = ~quint64(0);

bool isInteger(const QVariant &value)
{
    return value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong;
}

// The classes an archived object may name, by what reading makes of them.
enum class ClassKind : unsigned char { Unread, Refused, Foreign, Dictionary, Array, String, Data, Date, Null, Point, Time };

// The members of an archived object (a dictionary of the list's table) by name: the list
// index of each value, `none` when absent. The object's own key count is `count`.
struct Members
{
    quint64 count = 0;
    quint64 cls = none, keys = none, objects = none, string = none, data = none, time = none, special = none,
            pointval = none, value = none, timescale = none, flags = none, epoch = none;
};

// Why a read failed, in the words a message quotes after "… is damaged or cannot be read.".
enum class Refusal : unsigned char { Damaged, TooDeep, ExpandsTooFar, UnknownClass };

// What a decoded object adds below its parent: its nesting and its values, each reference
// to a shared value counted on its own (kept at most one past the budget).
struct Extent
{
    int height = 0;
    quint64 values = 0;
};

// Decodes a keyed archive straight from the checked table of its property list: each object
// of "$objects" is read where it lies and decoded once, into the value tree it describes.
class Reader
{
public:
    Reader(const PropertyListTable &table, const PropertyListTable::Object &objects)
        : m_table(table),
          m_objects(objects),
          m_known(size_t(objects.count))
    {
    }

    // The object a UID (the list index `uidIndex` of a UID object) refers to, and how many
    // values it holds once expanded.
    QVariant root(quint64 uidIndex, quint64 &values)
    {
        Extent extent;
        QVariant tree = decodeReference(uidIndex, 0, extent);
        values = extent.values;
        return tree;
    }
    Refusal refusal() const { return m_refusal; }

private:
    // The values of a parent and of one more member, kept at most one past the budget so
    // that the sum never overflows however often a shared object is referred to.
    bool addValues(quint64 &sum, quint64 more)
    {
        sum = std::min(sum + more, KeyedArchiver::maximumExpandedValues + 1);
        if (sum <= KeyedArchiver::maximumExpandedValues)
            return true;
        m_refusal = Refusal::ExpandsTooFar;
        return false;
    }

    enum State : unsigned char { Unvisited, InProgress, Done };

    // The archive index of the UID object at list index `index`. UID 0 is "$null": a nil
    // member, which no dictionary or array can hold.
    bool archiveIndex(quint64 index, quint64 &archive) const
    {
        return m_table.uid(index, archive) && archive != 0 && archive < m_objects.count;
    }

    // Each object is decoded once; later references share the result (QVariant copies are
    // cheap), so an archive whose objects refer to one another many times over does not
    // multiply into an enormous tree here. But whatever reads the tree afterwards may walk
    // it whole, so the values it holds once expanded are counted, and a tree past the
    // budget is refused. An object met again while it is being decoded is a cycle, which a
    // value tree cannot hold. `extent` returns the nesting below the object and its values,
    // so that a shared object reused further down still respects both limits.
    QVariant decodeReference(quint64 uidIndex, int depth, Extent &extent)
    {
        quint64 index = 0;
        if (!archiveIndex(uidIndex, index))
            return {};
        if (depth > KeyedArchiver::maximumObjectDepth) {
            m_refusal = Refusal::TooDeep;
            return {};
        }
        const size_t i = size_t(index);
        Known &known = m_known[i];
        if (known.state == Done) {
            extent = Extent{known.height, known.values};
            if (depth + extent.height > KeyedArchiver::maximumObjectDepth) {
                m_refusal = Refusal::TooDeep;
                return {};
            }
            return m_values[known.slot];
        }
        if (known.state == InProgress)
            return {};
        known.state = InProgress;
        extent = Extent{0, 1};
        QVariant value = decode(m_table.reference(m_objects, index), depth, extent);
        if (!value.isValid())
            return {}; // the whole read fails; the state no longer matters
        known.state = Done;
        known.height = quint16(extent.height);
        known.values = quint32(extent.values);
        known.slot = quint32(m_values.size());
        m_values.push_back(value);
        return value;
    }

    // A member's extent taken into its container's.
    bool addMember(Extent &container, const Extent &member)
    {
        container.height = std::max(container.height, member.height + 1);
        return addValues(container.values, member.values);
    }

    Members members(const PropertyListTable::Object &object)
    {
        Members m;
        m.count = object.count;
        struct Name
        {
            QLatin1StringView text;
            quint64 Members::*slot;
        };
        static const Name names[] = {
            {QLatin1StringView("$class"), &Members::cls},         {QLatin1StringView("NS.keys"), &Members::keys},
            {QLatin1StringView("NS.objects"), &Members::objects}, {QLatin1StringView("NS.string"), &Members::string},
            {QLatin1StringView("NS.data"), &Members::data},       {QLatin1StringView("NS.time"), &Members::time},
            {QLatin1StringView("NS.special"), &Members::special}, {QLatin1StringView("NS.pointval"), &Members::pointval},
            {QLatin1StringView("value"), &Members::value},        {QLatin1StringView("timescale"), &Members::timescale},
            {QLatin1StringView("flags"), &Members::flags},        {QLatin1StringView("epoch"), &Members::epoch},
        };
        constexpr int nameCount = int(std::size(names));
        for (quint64 k = 0; k < object.count; ++k) {
            const quint64 key = m_table.reference(object, k);
            // An archive shares one string object for each member name: the name a key
            // object stands for is found once and remembered by its list index.
            KnownName &known = m_knownNames[key % std::size(m_knownNames)];
            if (known.key != key) {
                QLatin1StringView text;
                const bool ascii = m_table.asciiString(key, text);
                known = KnownName{key, nameCount};
                for (int n = 0; n < nameCount; ++n) {
                    // Keys are written in the ASCII form; the other form is compared as well.
                    if (ascii ? text == names[n].text : m_table.isString(key, names[n].text)) {
                        known.name = n;
                        break;
                    }
                }
            }
            if (known.name < nameCount)
                m.*names[known.name].slot = m_table.reference(object, object.count + k);
        }
        return m;
    }

    // The value of a leaf at list index `index`; invalid when it is none.
    QVariant leafAt(quint64 index) const
    {
        PropertyListTable::Object object;
        if (index == none || !m_table.object(index, object) || object.kind != PropertyListTable::Kind::Leaf)
            return {};
        return m_table.leaf(object, false);
    }

    // What the class record at archive index `index` names, in exactly the form the
    // archiver writes: a "$classname" string listed among its "$classes" strings.
    ClassKind classKind(quint64 uidIndex)
    {
        quint64 index = 0;
        if (uidIndex == none || !archiveIndex(uidIndex, index))
            return ClassKind::Refused;
        ClassKind &kind = m_known[size_t(index)].cls;
        if (kind == ClassKind::Unread)
            kind = readClass(m_table.reference(m_objects, index));
        return kind;
    }

    ClassKind readClass(quint64 recordIndex) const
    {
        PropertyListTable::Object record;
        if (!m_table.object(recordIndex, record) || record.kind != PropertyListTable::Kind::Dictionary)
            return ClassKind::Refused;
        QString name;
        PropertyListTable::Object classes;
        bool haveName = false, haveClasses = false;
        for (quint64 k = 0; k < record.count; ++k) {
            const quint64 key = m_table.reference(record, k), value = m_table.reference(record, record.count + k);
            if (m_table.isString(key, QLatin1StringView("$classname"))) {
                const QVariant text = leafAt(value);
                if (text.typeId() != QMetaType::QString)
                    return ClassKind::Refused;
                name = text.toString();
                haveName = true;
            } else if (m_table.isString(key, QLatin1StringView("$classes"))) {
                if (!m_table.object(value, classes) || classes.kind != PropertyListTable::Kind::Array)
                    return ClassKind::Refused;
                haveClasses = true;
            }
        }
        if (!haveName || !haveClasses)
            return ClassKind::Refused;
        bool listed = false;
        for (quint64 e = 0; e < classes.count; ++e) {
            const QVariant entry = leafAt(m_table.reference(classes, e));
            if (entry.typeId() != QMetaType::QString)
                return ClassKind::Refused;
            listed = listed || entry.toString() == name;
        }
        if (!listed)
            return ClassKind::Refused;
        static const std::pair<QLatin1StringView, ClassKind> kinds[] = {
            {QLatin1StringView("NSDictionary"), ClassKind::Dictionary},
            {QLatin1StringView("NSMutableDictionary"), ClassKind::Dictionary},
            {QLatin1StringView("NSArray"), ClassKind::Array},
            {QLatin1StringView("NSMutableArray"), ClassKind::Array},
            {QLatin1StringView("NSString"), ClassKind::String},
            {QLatin1StringView("NSMutableString"), ClassKind::String},
            {QLatin1StringView("NSData"), ClassKind::Data},
            {QLatin1StringView("NSMutableData"), ClassKind::Data},
            {QLatin1StringView("NSDate"), ClassKind::Date},
            {QLatin1StringView("NSNull"), ClassKind::Null},
            {QLatin1StringView("NSValue"), ClassKind::Point},
            {QLatin1StringView("OmbrelMediaTime"), ClassKind::Time},
        };
        for (const auto &[text, kind] : kinds) {
            if (name == text)
                return kind;
        }
        return ClassKind::Foreign; // a class we do not know: a foreign file
    }

    QVariant decode(quint64 index, int depth, Extent &extent)
    {
        PropertyListTable::Object object;
        if (!m_table.object(index, object))
            return {};
        if (object.kind == PropertyListTable::Kind::Leaf) {
            switch (object.type()) {
            case PropertyListTable::AsciiString:
            case PropertyListTable::Utf16String:
            case PropertyListTable::Boolean:
            case PropertyListTable::Integer:
            case PropertyListTable::Real:
            case PropertyListTable::Data: // data stored inline, as the platform does for NSData
                return m_table.leaf(object, false);
            default:
                return {}; // dates or UIDs have no place in the table itself
            }
        }
        if (object.kind != PropertyListTable::Kind::Dictionary)
            return {}; // nor have plain arrays

        const Members m = members(object);
        const ClassKind kind = classKind(m.cls);
        switch (kind) {
        case ClassKind::Dictionary:
            return dictionary(m, depth, extent);
        case ClassKind::Array:
            return array(m, depth, extent);
        case ClassKind::String: {
            const QVariant text = leafAt(m.string);
            return text.typeId() == QMetaType::QString ? text : QVariant();
        }
        case ClassKind::Data: {
            const QVariant bytes = leafAt(m.data);
            return bytes.typeId() == QMetaType::QByteArray ? bytes : QVariant();
        }
        case ClassKind::Date:
            return date(m);
        case ClassKind::Null:
            // The null object encodes nothing but its class; anything more is not one.
            return m.count == 1 ? QVariant::fromValue(nullptr) : QVariant();
        case ClassKind::Point:
            return boxedPoint(m);
        case ClassKind::Time:
            return boxedTime(m);
        case ClassKind::Foreign:
            m_refusal = Refusal::UnknownClass;
            return {};
        default:
            return {};
        }
    }

    // Only the point kind of NSValue, in exactly the form the archiver writes: "{x, y}"
    // with two finite numbers. Every other kind (ranges, rectangles, raw bytes) is refused.
    QVariant boxedPoint(const Members &m) const
    {
        const QVariant special = leafAt(m.special);
        const QVariant text = leafAt(m.pointval);
        if (m.count != 3 || !isInteger(special) || special.toLongLong() != 1 || text.typeId() != QMetaType::QString)
            return {};
        QString s = text.toString();
        if (s.size() > 128 || !s.startsWith(QLatin1Char('{')) || !s.endsWith(QLatin1Char('}')))
            return {};
        const QStringList parts = s.mid(1, s.size() - 2).split(QLatin1Char(','));
        if (parts.size() != 2)
            return {};
        double xy[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            bool ok = false;
            // QString::toDouble reads the C locale whatever the user's locale is.
            xy[i] = parts.at(i).trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(xy[i]))
                return {};
        }
        return QVariant(QPointF(xy[0], xy[1]));
    }

    QVariant boxedTime(const Members &m) const
    {
        const QVariant value = leafAt(m.value);
        const QVariant timescale = leafAt(m.timescale);
        const QVariant flags = leafAt(m.flags);
        const QVariant epoch = leafAt(m.epoch);
        if (m.count != 5 || !isInteger(value) || !isInteger(timescale) || !isInteger(flags) || !isInteger(epoch))
            return {};
        const qint64 scale = timescale.toLongLong(), bits = flags.toLongLong();
        if (scale < std::numeric_limits<int32_t>::min() || scale > std::numeric_limits<int32_t>::max() || bits < 0
            || bits > qint64(std::numeric_limits<uint32_t>::max()))
            return {};
        KeyedArchiveTime time;
        time.value = value.toLongLong();
        time.timescale = int32_t(scale);
        time.flags = uint32_t(bits);
        time.epoch = epoch.toLongLong();
        return QVariant::fromValue(time);
    }

    QVariant date(const Members &m) const
    {
        const QVariant time = leafAt(m.time);
        if (time.typeId() != QMetaType::Double && !isInteger(time))
            return {};
        const double seconds = time.toDouble();
        if (!std::isfinite(seconds) || std::fabs(seconds) > maximumSeconds)
            return {};
        const qint64 ms = referenceDateMs + qint64(std::llround(seconds * 1000.0));
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    }

    // The list of UID objects at list index `index`.
    bool uidList(quint64 index, PropertyListTable::Object &list) const
    {
        return index != none && m_table.object(index, list) && list.kind == PropertyListTable::Kind::Array;
    }

    QVariant array(const Members &m, int depth, Extent &extent)
    {
        PropertyListTable::Object members;
        if (!uidList(m.objects, members))
            return {};
        QVariantList list;
        list.reserve(qsizetype(members.count));
        for (quint64 e = 0; e < members.count; ++e) {
            Extent below;
            QVariant element = decodeReference(m_table.reference(members, e), depth + 1, below);
            if (!element.isValid() || !addMember(extent, below))
                return {};
            list.append(std::move(element));
        }
        return QVariant(list);
    }

    QVariant dictionary(const Members &m, int depth, Extent &extent)
    {
        PropertyListTable::Object keys, values;
        if (!uidList(m.keys, keys) || !uidList(m.objects, values) || keys.count != values.count)
            return {};
        // Every key a string gives a QVariantMap, every key data a data-keyed dictionary; a
        // mixture, or keys of any other kind, has no form here. No key may repeat.
        QVariantMap map;
        KeyedArchiveDataDictionary dataMap;
        for (quint64 k = 0; k < keys.count; ++k) {
            Extent keyExtent, below;
            const QVariant key = decodeReference(m_table.reference(keys, k), depth + 1, keyExtent);
            const bool textKey = key.typeId() == QMetaType::QString;
            if (!textKey && key.typeId() != QMetaType::QByteArray)
                return {};
            if (textKey ? !dataMap.isEmpty() : !map.isEmpty())
                return {};
            QVariant value = decodeReference(m_table.reference(values, k), depth + 1, below);
            if (!value.isValid() || !addMember(extent, keyExtent) || !addMember(extent, below))
                return {};
            if (textKey) {
                const QString text = key.toString();
                // The archiver writes keys in order: each then goes at the end, where no
                // key can repeat it.
                if (map.isEmpty() || map.lastKey() < text) {
                    map.insert(map.cend(), text, std::move(value));
                } else {
                    if (map.contains(text))
                        return {};
                    map.insert(text, std::move(value));
                }
            } else {
                const QByteArray bytes = key.toByteArray();
                if (dataMap.contains(bytes))
                    return {};
                dataMap.insert(bytes, std::move(value));
            }
        }
        if (!dataMap.isEmpty())
            return QVariant::fromValue(dataMap);
        return QVariant(map);
    }

    const PropertyListTable &m_table;
    const PropertyListTable::Object m_objects;
    // What is known of each object of "$objects", side by side, twelve bytes each (a file of
    // a few megabytes may list millions); the decoded values apart, only for the objects
    // that were reached. Heights stay within maximumObjectDepth + 1, values within
    // maximumExpandedValues + 1.
    struct Known
    {
        quint32 values = 0;
        quint32 slot = 0; // in m_values, once Done
        quint16 height = 0;
        State state = Unvisited;
        ClassKind cls = ClassKind::Unread;
    };
    static_assert(KeyedArchiver::maximumExpandedValues < std::numeric_limits<quint32>::max());
    static_assert(KeyedArchiver::maximumObjectDepth < std::numeric_limits<quint16>::max());
    static_assert(PropertyList::maximumNodes < std::numeric_limits<quint32>::max());
    static_assert(sizeof(Known) == 12);
    std::vector<Known> m_known;
    std::vector<QVariant> m_values;
    // The member name of each key object met lately (see members), `key` none when unused.
    struct KnownName
    {
        quint64 key = none;
        int name = 0;
    };
    KnownName m_knownNames[64];
    Refusal m_refusal = Refusal::Damaged;
};

// The value of key `key` in the dictionary `object`, as a list index; `none` when absent.
quint64 memberOf(const PropertyListTable &table, const PropertyListTable::Object &object, QLatin1StringView key)
{
    for (quint64 k = 0; k < object.count; ++k) {
        if (table.isString(table.reference(object, k), key))
            return table.reference(object, object.count + k);
    }
    return none;
}

} // namespace keyedunarchiver

namespace keyedunarchiver {

QString refusalText(PropertyListTable::Failure failure)
{
    using Failure = PropertyListTable::Failure;
    switch (failure) {
    case Failure::TooLarge:
        return QStringLiteral("It is larger than %1 MB.").arg(PropertyList::maximumDataSize / (1024 * 1024));
    case Failure::TooManyObjects:
    case Failure::ExpandsTooFar:
        return QStringLiteral("It holds more objects than any file of this kind can.");
    case Failure::TooDeep:
        return QStringLiteral("Its values are nested more than %1 levels deep.").arg(PropertyList::maximumDepth);
    default:
        return QStringLiteral("Its contents are damaged.");
    }
}

QString refusalText(Refusal refusal)
{
    switch (refusal) {
    case Refusal::TooDeep:
        return QStringLiteral("Its values are nested more than %1 levels deep.").arg(KeyedArchiver::maximumObjectDepth);
    case Refusal::ExpandsTooFar:
        return QStringLiteral("It refers to its shared parts so often that, counted each time, they hold more than "
                              "%L1 values.")
            .arg(KeyedArchiver::maximumExpandedValues);
    case Refusal::UnknownClass:
        return QStringLiteral("It holds objects of a kind this program does not know.");
    default:
        return QStringLiteral("Its contents are damaged.");
    }
}

} // namespace keyedunarchiver

QVariant KeyedUnarchiver::unarchiveObjectWithData(const QByteArray &data, ReadReport *report)
{
    using namespace keyedunarchiver;
    using Kind = PropertyListTable::Kind;
    ReadReport scratch;
    ReadReport &out = report ? *report : scratch;
    out = ReadReport{};
    PropertyListTable table(data);
    if (!table.check()) {
        out.reason = refusalText(table.failure());
        return {};
    }
    const QString notAnArchive = QStringLiteral("It is not an archive of this program's kind.");
    out.reason = notAnArchive;
    PropertyListTable::Object top, topObjects, objects, first;
    if (!table.object(table.top(), top) || top.kind != Kind::Dictionary)
        return {};
    const quint64 archiver = memberOf(table, top, QLatin1StringView("$archiver"));
    if (archiver == none || !table.isString(archiver, QLatin1StringView("NSKeyedArchiver")))
        return {};
    PropertyListTable::Object versionObject;
    const quint64 version = memberOf(table, top, QLatin1StringView("$version"));
    if (version == none || !table.object(version, versionObject) || versionObject.kind != Kind::Leaf)
        return {};
    const QVariant versionValue = table.leaf(versionObject, false);
    if (!isInteger(versionValue) || versionValue.toLongLong() != 100000)
        return {};
    const quint64 topIndex = memberOf(table, top, QLatin1StringView("$top"));
    const quint64 objectsIndex = memberOf(table, top, QLatin1StringView("$objects"));
    if (topIndex == none || !table.object(topIndex, topObjects) || topObjects.kind != Kind::Dictionary)
        return {};
    if (objectsIndex == none || !table.object(objectsIndex, objects) || objects.kind != Kind::Array)
        return {};
    if (objects.count == 0 || !table.isString(table.reference(objects, 0), QLatin1StringView("$null")))
        return {};
    const quint64 root = memberOf(table, topObjects, QLatin1StringView("root"));
    if (root == none)
        return {};
    Reader reader(table, objects);
    quint64 values = 0;
    QVariant tree = reader.root(root, values);
    if (!tree.isValid()) {
        out.reason = refusalText(reader.refusal());
        return {};
    }
    out.reason.clear();
    out.values = values;
    return tree;
}

QVariant KeyedUnarchiver::unarchiveObjectWithFile(const QString &path, ReadReport *report)
{
    RegularFile file(path);
    const QByteArray data = file.readAll(PropertyList::maximumDataSize);
    if (data.isNull()) {
        if (report) {
            *report = ReadReport{};
            report->reason = file.isOpen() && file.size() > PropertyList::maximumDataSize
                ? keyedunarchiver::refusalText(PropertyListTable::Failure::TooLarge)
                : file.refusal();
        }
        return {};
    }
    return unarchiveObjectWithData(data, report);
}
