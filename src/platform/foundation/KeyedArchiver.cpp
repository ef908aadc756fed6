#include "platform/foundation/KeyedArchiver.h"

#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListBuilder.h"
#include "platform/foundation/VariantIdentity.h"

#include <QDateTime>
#include <QHash>
#include <QPointF>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace {

// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch: NSDate's reference date.
constexpr qint64 archiverReferenceDateMs = 978307200000LL;

// What an encoded value adds below its container: its nesting and its values, each
// reference to a shared value counted on its own, exactly as the reader counts them.
struct Extent
{
    int height = 0;
    quint64 values = 1;
};

// Builds the archive's object table straight into the property list: every object once, in
// the order met (a container before its members, so the root is object 1 as in the
// platform's own archives), referring to others by UID.
//
// A list, dictionary or data value met again as the very same shared value (a copy that
// Qt still shares with the first: a record referred to from several places when it was
// read, say) is written once and referred to again, so that writing takes time and space
// in proportion to the distinct values, as reading did. Equal values made apart are
// written apart: only strings are matched by their text.
class KeyedArchiveWriter
{
public:
    QByteArray archive(const QVariant &rootObject)
    {
        m_objects.push_back(m_plist.string(QStringLiteral("$null")));
        quint64 root = 0;
        Extent extent;
        if (!encode(rootObject, 0, root, extent))
            return {};
        const PropertyListBuilder::Index objectsArray = m_plist.array(m_objects);
        const PropertyListBuilder::Index top = m_plist.dictionary({{"root", m_plist.uid(root)}});
        const PropertyListBuilder::Index archiver = m_plist.string(QStringLiteral("NSKeyedArchiver"));
        const PropertyListBuilder::Index version = m_plist.integer(100000);
        const PropertyListBuilder::Index whole = m_plist.dictionary(
            {{"$archiver", archiver}, {"$objects", objectsArray}, {"$top", top}, {"$version", version}});
        return m_plist.finish(whole);
    }

private:
    static constexpr quint64 noObject = ~quint64(0);

    // A new object of the archive, or its slot when its members are made first.
    quint64 append(PropertyListBuilder::Index object)
    {
        m_objects.push_back(object);
        return m_objects.size() - 1;
    }
    PropertyListBuilder::Index uidOf(quint64 object) { return m_plist.uid(object); }

    // Every container names its class: the few class records are found by the literal's
    // text without a string made for each.
    quint64 classRecord(const char *name)
    {
        for (const auto &[known, uid] : m_classes) {
            if (known == name || std::strcmp(known, name) == 0)
                return uid;
        }
        const PropertyListBuilder::Index className = m_plist.string(QString::fromLatin1(name));
        const PropertyListBuilder::Index object = m_plist.string(QStringLiteral("NSObject"));
        const PropertyListBuilder::Index classes = m_plist.array({className, object});
        const quint64 uid = append(m_plist.dictionary({{"$classes", classes}, {"$classname", className}}));
        m_classes.emplace_back(name, uid);
        return uid;
    }

    // Equal strings share one object, as the platform's archiver does for the keys that
    // repeat in every dictionary.
    bool string(const QString &text, quint64 &uid)
    {
        if (text.contains(QChar(0)))
            return false;
        const auto found = m_strings.constFind(text);
        if (found != m_strings.cend()) {
            uid = *found;
            return true;
        }
        uid = append(m_plist.string(text));
        m_strings.insert(text, uid);
        return true;
    }

    quint64 data(const QByteArray &bytes)
    {
        const quint64 uid = append(noObject);
        const PropertyListBuilder::Index payload = m_plist.data(bytes);
        m_objects[uid] = m_plist.dictionary({{"$class", uidOf(classRecord("NSData"))}, {"NS.data", payload}});
        return uid;
    }

    // A member's extent taken into its container's; false past the reader's budget (the
    // sum is kept at most one past it, so that it never overflows).
    static bool addMember(Extent &container, const Extent &member)
    {
        container.height = std::max(container.height, member.height + 1);
        container.values = std::min(container.values + member.values, KeyedArchiver::maximumExpandedValues + 1);
        return container.values <= KeyedArchiver::maximumExpandedValues;
    }

    // A dictionary of keys made by `encodeKey` and of values encoded in turn.
    template<typename Map, typename EncodeKey>
    bool dictionaryOf(const Map &map, int depth, quint64 &uid, Extent &extent, EncodeKey encodeKey)
    {
        uid = append(noObject); // the slot, filled below once the members are known
        const Scratch keys(m_keyScratch), objects(m_memberScratch);
        for (const auto &[key, value] : map.asKeyValueRange()) {
            quint64 keyUid = 0, valueUid = 0;
            Extent member;
            if (!encodeKey(key, keyUid) || !addMember(extent, Extent{0, 1}) || !encode(value, depth + 1, valueUid, member)
                || !addMember(extent, member))
                return false;
            m_keyScratch.push_back(uidOf(keyUid));
            m_memberScratch.push_back(uidOf(valueUid));
        }
        const PropertyListBuilder::Index keyArray = m_plist.array(keys.members());
        const PropertyListBuilder::Index objectArray = m_plist.array(objects.members());
        m_objects[uid] = m_plist.dictionary(
            {{"$class", uidOf(classRecord("NSDictionary"))}, {"NS.keys", keyArray}, {"NS.objects", objectArray}});
        return true;
    }

    bool stringDictionary(const QVariantMap &map, int depth, quint64 &uid, Extent &extent)
    {
        return dictionaryOf(map, depth, uid, extent,
                            [this](const QString &key, quint64 &keyUid) { return string(key, keyUid); });
    }

    // Encodes `value`, or refers again to the object of the same shared value written
    // before. `extent` is set to what it adds below its container.
    bool encode(const QVariant &value, int depth, quint64 &uid, Extent &extent)
    {
        if (depth > KeyedArchiver::maximumObjectDepth)
            return false;
        if (const Written *written = m_shared.find(value)) {
            uid = written->uid;
            extent = written->extent;
            return depth + extent.height <= KeyedArchiver::maximumObjectDepth;
        }
        extent = Extent{};
        if (!encodeObject(value, depth, uid, extent))
            return false;
        m_shared.remember(value, Written{uid, extent});
        return true;
    }

    bool encodeObject(const QVariant &value, int depth, quint64 &uid, Extent &extent)
    {
        switch (value.typeId()) {
        case QMetaType::Nullptr:
            // The null object is one shared instance, archived once however often it is
            // referenced; it encodes nothing beyond its class.
            if (m_null == 0) {
                m_null = append(noObject); // the object before its class record
                m_objects[m_null] = m_plist.dictionary({{"$class", uidOf(classRecord("NSNull"))}});
            }
            uid = m_null;
            return true;
        case QMetaType::Bool:
            uid = append(m_plist.boolean(value.toBool()));
            return true;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::UShort:
            uid = append(m_plist.integer(value.toLongLong()));
            return true;
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                return false; // the format's integers are signed: it would read back negative
            uid = append(m_plist.integer(value.toLongLong()));
            return true;
        case QMetaType::Double:
        case QMetaType::Float:
            uid = append(m_plist.real(value.toDouble()));
            return true;
        case QMetaType::QString:
            return string(value.toString(), uid);
        case QMetaType::QByteArray:
            uid = data(value.toByteArray());
            return true;
        case QMetaType::QDateTime: {
            const QDateTime date = value.toDateTime();
            if (!date.isValid())
                return false;
            uid = append(noObject);
            const PropertyListBuilder::Index time = m_plist.real(double(date.toMSecsSinceEpoch() - archiverReferenceDateMs) / 1000.0);
            m_objects[uid] = m_plist.dictionary({{"$class", uidOf(classRecord("NSDate"))}, {"NS.time", time}});
            return true;
        }
        case QMetaType::QVariantMap:
            return stringDictionary(*static_cast<const QVariantMap *>(value.constData()), depth, uid, extent);
        case QMetaType::QVariantHash: {
            const QVariantHash hash = value.toHash();
            QVariantMap sorted; // the same tree always gives the same bytes
            for (auto it = hash.cbegin(); it != hash.cend(); ++it)
                sorted.insert(it.key(), it.value());
            return stringDictionary(sorted, depth, uid, extent);
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            uid = append(noObject); // the slot, filled below once the members are known
            const QVariantList list = value.toList();
            const Scratch objects(m_memberScratch);
            for (const QVariant &element : list) {
                quint64 elementUid = 0;
                Extent member;
                if (!encode(element, depth + 1, elementUid, member) || !addMember(extent, member))
                    return false;
                m_memberScratch.push_back(uidOf(elementUid));
            }
            const PropertyListBuilder::Index array = m_plist.array(objects.members());
            m_objects[uid] = m_plist.dictionary({{"$class", uidOf(classRecord("NSArray"))}, {"NS.objects", array}});
            return true;
        }
        case QMetaType::QPointF: {
            // The platform's boxed point: an NSValue whose "NS.special" 1 says a point,
            // held as the text "{x, y}". 17 significant digits give the double back exactly.
            const QPointF point = value.toPointF();
            if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
                return false;
            uid = append(noObject);
            const PropertyListBuilder::Index special = m_plist.integer(1);
            const PropertyListBuilder::Index text = m_plist.string(
                QStringLiteral("{%1, %2}").arg(QString::number(point.x(), 'g', 17), QString::number(point.y(), 'g', 17)));
            m_objects[uid] = m_plist.dictionary(
                {{"$class", uidOf(classRecord("NSValue"))}, {"NS.pointval", text}, {"NS.special", special}});
            return true;
        }
        default:
            if (value.metaType() == QMetaType::fromType<KeyedArchiveTime>()) {
                const KeyedArchiveTime time = value.value<KeyedArchiveTime>();
                uid = append(noObject);
                PropertyListBuilder::Index fields[4];
                const qint64 numbers[4] = {qint64(time.epoch), qint64(time.flags), qint64(time.timescale),
                                           qint64(time.value)};
                for (int i = 0; i < 4; ++i) {
                    fields[i] = m_plist.integer(numbers[i]);
                }
                m_objects[uid] = m_plist.dictionary({{"$class", uidOf(classRecord("OmbrelMediaTime"))},
                                                     {"epoch", fields[0]},
                                                     {"flags", fields[1]},
                                                     {"timescale", fields[2]},
                                                     {"value", fields[3]}});
                return true;
            }
            if (value.metaType() == QMetaType::fromType<KeyedArchiveDataDictionary>()) {
                // Data keys are NSData objects of their own; equal keys cannot occur in the map.
                const KeyedArchiveDataDictionary map = value.value<KeyedArchiveDataDictionary>();
                return dictionaryOf(map, depth, uid, extent,
                                    [this](const QByteArray &key, quint64 &keyUid) {
                                        keyUid = data(key);
                                        return true;
                                    });
            }
            return false;
        }
    }

    struct Written
    {
        quint64 uid;
        Extent extent;
    };
    // The members of the containers being encoded, each container's above those of the one
    // that holds it: one list reused by every container rather than one made for each.
    class Scratch
    {
    public:
        explicit Scratch(std::vector<PropertyListBuilder::Index> &stack) : m_stack(stack), m_base(stack.size()) {}
        ~Scratch() { m_stack.resize(m_base); }
        Scratch(const Scratch &) = delete;
        Scratch &operator=(const Scratch &) = delete;
        // This container's members, pushed since it began (valid until the next push).
        std::span<const PropertyListBuilder::Index> members() const
        {
            return std::span<const PropertyListBuilder::Index>(m_stack).subspan(m_base);
        }

    private:
        std::vector<PropertyListBuilder::Index> &m_stack;
        size_t m_base;
    };
    PropertyListBuilder m_plist;
    std::vector<PropertyListBuilder::Index> m_objects; // the plist object of each archived object
    QHash<QString, quint64> m_strings;
    std::vector<std::pair<const char *, quint64>> m_classes;
    SharedResults<Written> m_shared;
    std::vector<PropertyListBuilder::Index> m_keyScratch, m_memberScratch;
    quint64 m_null = 0; // the null object's UID once written (0 is "$null", never it)
};

} // namespace

quint64 KeyedArchiver::ValueCounter::count(const QVariant &value)
{
    const auto capped = [](quint64 a, quint64 b) { return std::min(a + b, maximumExpandedValues + 1); };
    if (const quint64 *counted = m_counted.find(value))
        return *counted;
    quint64 values = 1;
    switch (value.typeId()) {
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        for (const QVariant &element : value.toList())
            values = capped(values, count(element));
        break;
    case QMetaType::QVariantMap: {
        const auto *map = static_cast<const QVariantMap *>(value.constData());
        for (auto it = map->cbegin(); it != map->cend(); ++it)
            values = capped(values, 1 + count(it.value()));
        break;
    }
    case QMetaType::QVariantHash:
        for (const QVariant &member : value.toHash())
            values = capped(values, 1 + count(member));
        break;
    default:
        if (value.metaType() == QMetaType::fromType<KeyedArchiveDataDictionary>()) {
            for (const QVariant &member : value.value<KeyedArchiveDataDictionary>())
                values = capped(values, 1 + count(member));
        }
        break;
    }
    m_counted.remember(value, values);
    return values;
}

QByteArray KeyedArchiver::archivedDataWithRootObject(const QVariant &rootObject)
{
    KeyedArchiveWriter writer;
    return writer.archive(rootObject);
}

bool KeyedArchiver::archiveRootObjectToFile(const QVariant &rootObject, const QString &path)
{
    const QByteArray data = archivedDataWithRootObject(rootObject);
    if (data.isEmpty())
        return false;
    return PropertyList::writeFileAtomically(data, path);
}
