#include "platform/foundation/KeyedArchiver.h"

#include "platform/foundation/PropertyList.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <QPointF>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch: NSDate's reference date.
constexpr qint64 archiverReferenceDateMs = 978307200000LL;

QVariant archiverUid(quint64 index)
{
    return QVariant::fromValue(PropertyList::UID{index});
}

// Builds the object table: every object once, in the order met (a container before its
// members, so the root is object 1 as in the platform's own archives), referring to
// others by UID.
class KeyedArchiveWriter
{
public:
    QByteArray archive(const QVariant &rootObject)
    {
        m_objects.append(QStringLiteral("$null"));
        quint64 root = 0;
        if (!encode(rootObject, 0, root))
            return {};
        QVariantMap top;
        top.insert(QStringLiteral("$archiver"), QStringLiteral("NSKeyedArchiver"));
        top.insert(QStringLiteral("$version"), 100000);
        top.insert(QStringLiteral("$top"), QVariantMap{{QStringLiteral("root"), archiverUid(root)}});
        top.insert(QStringLiteral("$objects"), m_objects);
        return PropertyList::dataWithObject(top);
    }

private:
    quint64 append(const QVariant &object)
    {
        m_objects.append(object);
        return quint64(m_objects.size() - 1);
    }

    QVariant classRecord(const QString &name)
    {
        auto found = m_classes.constFind(name);
        if (found != m_classes.constEnd())
            return archiverUid(*found);
        QVariantMap record;
        record.insert(QStringLiteral("$classname"), name);
        record.insert(QStringLiteral("$classes"), QVariantList{name, QStringLiteral("NSObject")});
        const quint64 uid = append(record);
        m_classes.insert(name, uid);
        return archiverUid(uid);
    }

    // Equal strings share one object, as the platform's archiver does for the keys that
    // repeat in every dictionary.
    bool string(const QString &text, quint64 &uid)
    {
        if (text.contains(QChar(0)))
            return false;
        auto found = m_strings.constFind(text);
        if (found != m_strings.constEnd()) {
            uid = *found;
            return true;
        }
        uid = append(text);
        m_strings.insert(text, uid);
        return true;
    }

    bool dictionary(const QList<std::pair<QString, QVariant>> &pairs, int depth, quint64 &uid)
    {
        return dictionaryOf(pairs, depth, uid, [this](const QString &key, quint64 &keyUid) { return string(key, keyUid); });
    }

    // Data keys are NSData objects of their own; equal keys cannot occur in the map.
    bool dataDictionary(const KeyedArchiveDataDictionary &map, int depth, quint64 &uid)
    {
        QList<std::pair<QByteArray, QVariant>> pairs;
        pairs.reserve(map.size());
        for (auto it = map.begin(); it != map.end(); ++it)
            pairs.append({it.key(), it.value()});
        return dictionaryOf(pairs, depth, uid, [this](const QByteArray &key, quint64 &keyUid) {
            keyUid = data(key);
            return true;
        });
    }

    quint64 data(const QByteArray &bytes)
    {
        QVariantMap object;
        object.insert(QStringLiteral("NS.data"), bytes);
        object.insert(QStringLiteral("$class"), classRecord(QStringLiteral("NSData")));
        return append(object);
    }

    template<typename Key, typename EncodeKey>
    bool dictionaryOf(const QList<std::pair<Key, QVariant>> &pairs, int depth, quint64 &uid, EncodeKey encodeKey)
    {
        uid = append(QVariant()); // the slot, filled below once the members are known
        QVariantList keys, objects;
        keys.reserve(pairs.size());
        objects.reserve(pairs.size());
        for (const auto &[key, value] : pairs) {
            quint64 keyUid = 0, valueUid = 0;
            if (!encodeKey(key, keyUid) || !encode(value, depth + 1, valueUid))
                return false;
            keys.append(archiverUid(keyUid));
            objects.append(archiverUid(valueUid));
        }
        QVariantMap dict;
        dict.insert(QStringLiteral("NS.keys"), keys);
        dict.insert(QStringLiteral("NS.objects"), objects);
        dict.insert(QStringLiteral("$class"), classRecord(QStringLiteral("NSDictionary")));
        m_objects[qsizetype(uid)] = dict;
        return true;
    }

    bool encode(const QVariant &value, int depth, quint64 &uid)
    {
        if (depth > KeyedArchiver::maximumObjectDepth)
            return false;
        switch (value.typeId()) {
        case QMetaType::Nullptr:
            // The null object is one shared instance, archived once however often it is
            // referenced; it encodes nothing beyond its class.
            if (m_null == 0) {
                m_null = append(QVariant()); // the object before its class record
                m_objects[qsizetype(m_null)] =
                    QVariantMap{{QStringLiteral("$class"), classRecord(QStringLiteral("NSNull"))}};
            }
            uid = m_null;
            return true;
        case QMetaType::Bool:
            uid = append(value.toBool());
            return true;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::UShort:
            uid = append(value.toLongLong());
            return true;
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                return false; // the format's integers are signed: it would read back negative
            uid = append(value.toLongLong());
            return true;
        case QMetaType::Double:
        case QMetaType::Float:
            uid = append(value.toDouble());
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
            QVariantMap dict;
            dict.insert(QStringLiteral("NS.time"),
                        double(date.toMSecsSinceEpoch() - archiverReferenceDateMs) / 1000.0);
            dict.insert(QStringLiteral("$class"), classRecord(QStringLiteral("NSDate")));
            uid = append(dict);
            return true;
        }
        case QMetaType::QVariantMap: {
            const QVariantMap map = value.toMap();
            QList<std::pair<QString, QVariant>> pairs;
            pairs.reserve(map.size());
            for (auto it = map.begin(); it != map.end(); ++it)
                pairs.append({it.key(), it.value()});
            return dictionary(pairs, depth, uid);
        }
        case QMetaType::QVariantHash: {
            const QVariantHash hash = value.toHash();
            QStringList keys = hash.keys();
            keys.sort(); // the same tree always gives the same bytes
            QList<std::pair<QString, QVariant>> pairs;
            pairs.reserve(keys.size());
            for (const QString &key : keys)
                pairs.append({key, hash.value(key)});
            return dictionary(pairs, depth, uid);
        }
        case QMetaType::QVariantList:
        case QMetaType::QStringList: {
            uid = append(QVariant()); // the slot, filled below once the members are known
            const QVariantList list = value.toList();
            QVariantList objects;
            objects.reserve(list.size());
            for (const QVariant &element : list) {
                quint64 elementUid = 0;
                if (!encode(element, depth + 1, elementUid))
                    return false;
                objects.append(archiverUid(elementUid));
            }
            QVariantMap array;
            array.insert(QStringLiteral("NS.objects"), objects);
            array.insert(QStringLiteral("$class"), classRecord(QStringLiteral("NSArray")));
            m_objects[qsizetype(uid)] = array;
            return true;
        }
        case QMetaType::QPointF: {
            // The platform's boxed point: an NSValue whose "NS.special" 1 says a point,
            // held as the text "{x, y}". 17 significant digits give the double back exactly.
            const QPointF point = value.toPointF();
            if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
                return false;
            QVariantMap boxed;
            boxed.insert(QStringLiteral("NS.special"), 1);
            boxed.insert(QStringLiteral("NS.pointval"), QStringLiteral("{%1, %2}")
                                                            .arg(QString::number(point.x(), 'g', 17),
                                                                 QString::number(point.y(), 'g', 17)));
            boxed.insert(QStringLiteral("$class"), classRecord(QStringLiteral("NSValue")));
            uid = append(boxed);
            return true;
        }
        default:
            if (value.metaType() == QMetaType::fromType<KeyedArchiveTime>()) {
                const KeyedArchiveTime time = value.value<KeyedArchiveTime>();
                QVariantMap boxed;
                boxed.insert(QStringLiteral("value"), qint64(time.value));
                boxed.insert(QStringLiteral("timescale"), qint64(time.timescale));
                boxed.insert(QStringLiteral("flags"), qint64(time.flags));
                boxed.insert(QStringLiteral("epoch"), qint64(time.epoch));
                boxed.insert(QStringLiteral("$class"), classRecord(QStringLiteral("OmbrelMediaTime")));
                uid = append(boxed);
                return true;
            }
            if (value.metaType() == QMetaType::fromType<KeyedArchiveDataDictionary>())
                return dataDictionary(value.value<KeyedArchiveDataDictionary>(), depth, uid);
            return false;
        }
    }

    QVariantList m_objects;
    QHash<QString, quint64> m_strings;
    QHash<QString, quint64> m_classes;
    quint64 m_null = 0; // the null object's UID once written (0 is "$null", never it)
};

} // namespace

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
