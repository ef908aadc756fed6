#include "platform/foundation/KeyedArchiver.h"

#include "platform/foundation/PropertyList.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include <limits>

namespace {

// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch: NSDate's reference date.
constexpr qint64 archiverReferenceDateMs = 978307200000LL;

class KeyedArchiveWriter
{
public:
    KeyedArchiveWriter() : m_objects(plist_new_array())
    {
        plist_array_append_item(m_objects, plist_new_string("$null"));
    }
    ~KeyedArchiveWriter() { plist_free(m_objects); }
    KeyedArchiveWriter(const KeyedArchiveWriter &) = delete;
    KeyedArchiveWriter &operator=(const KeyedArchiveWriter &) = delete;

    QByteArray archive(const QVariant &rootObject)
    {
        quint64 root = 0;
        if (!encode(rootObject, 0, root))
            return {};
        PropertyList::Node top(plist_new_dict());
        plist_t dict = static_cast<plist_t>(top.get());
        plist_dict_set_item(dict, "$archiver", plist_new_string("NSKeyedArchiver"));
        plist_dict_set_item(dict, "$version", plist_new_uint(100000));
        plist_t topDict = plist_new_dict();
        plist_dict_set_item(topDict, "root", plist_new_uid(root));
        plist_dict_set_item(dict, "$top", topDict);
        plist_dict_set_item(dict, "$objects", m_objects);
        m_objects = nullptr; // now owned by the top dictionary
        return PropertyList::binaryData(dict);
    }

private:
    quint64 append(plist_t node)
    {
        plist_array_append_item(m_objects, node);
        return plist_array_get_size(m_objects) - 1;
    }

    // Containers take their slot before their members, so the root is object 1 as in the
    // platform's own archives: the container is placed first and filled in place (libplist
    // replaces array items in linear time, so nothing is ever replaced).
    quint64 appendContainer(plist_t dict, plist_t members)
    {
        plist_dict_set_item(dict, "NS.objects", members);
        return append(dict);
    }

    quint64 classRecord(const QString &name)
    {
        auto found = m_classes.constFind(name);
        if (found != m_classes.constEnd())
            return *found;
        plist_t record = plist_new_dict();
        plist_t classes = plist_new_array();
        plist_array_append_item(classes, plist_new_string(name.toUtf8().constData()));
        plist_array_append_item(classes, plist_new_string("NSObject"));
        plist_dict_set_item(record, "$classes", classes);
        plist_dict_set_item(record, "$classname", plist_new_string(name.toUtf8().constData()));
        const quint64 uid = append(record);
        m_classes.insert(name, uid);
        return uid;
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
        uid = append(plist_new_string(text.toUtf8().constData()));
        m_strings.insert(text, uid);
        return true;
    }

    bool dictionary(const QList<std::pair<QString, QVariant>> &pairs, int depth, quint64 &uid)
    {
        plist_t keys = plist_new_array();
        plist_t objects = plist_new_array();
        plist_t dict = plist_new_dict();
        plist_dict_set_item(dict, "NS.keys", keys);
        uid = appendContainer(dict, objects);
        bool ok = true;
        for (const auto &[key, value] : pairs) {
            quint64 keyUid = 0, valueUid = 0;
            if (!string(key, keyUid) || !encode(value, depth + 1, valueUid)) {
                ok = false;
                break;
            }
            plist_array_append_item(keys, plist_new_uid(keyUid));
            plist_array_append_item(objects, plist_new_uid(valueUid));
        }
        plist_dict_set_item(dict, "$class", plist_new_uid(classRecord(QStringLiteral("NSDictionary"))));
        return ok;
    }

    bool encode(const QVariant &value, int depth, quint64 &uid)
    {
        if (depth > KeyedArchiver::maximumObjectDepth)
            return false;
        const int type = value.typeId();
        switch (type) {
        case QMetaType::Bool:
            uid = append(plist_new_bool(value.toBool()));
            return true;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::UShort:
            uid = append(plist_new_uint(quint64(value.toLongLong())));
            return true;
        case QMetaType::ULongLong:
        case QMetaType::ULong: {
            const quint64 u = value.toULongLong();
            if (u > quint64(std::numeric_limits<qint64>::max()))
                return false; // the format's integers are signed: it would read back negative
            uid = append(plist_new_uint(u));
            return true;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            uid = append(plist_new_real(value.toDouble()));
            return true;
        case QMetaType::QString:
            return string(value.toString(), uid);
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            plist_t dict = plist_new_dict();
            plist_dict_set_item(dict, "NS.data", plist_new_data(bytes.constData(), quint64(bytes.size())));
            plist_dict_set_item(dict, "$class", plist_new_uid(classRecord(QStringLiteral("NSData"))));
            uid = append(dict);
            return true;
        }
        case QMetaType::QDateTime: {
            const QDateTime date = value.toDateTime();
            if (!date.isValid())
                return false;
            const double seconds = double(date.toMSecsSinceEpoch() - archiverReferenceDateMs) / 1000.0;
            plist_t dict = plist_new_dict();
            plist_dict_set_item(dict, "NS.time", plist_new_real(seconds));
            plist_dict_set_item(dict, "$class", plist_new_uid(classRecord(QStringLiteral("NSDate"))));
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
            plist_t objects = plist_new_array();
            plist_t dict = plist_new_dict();
            uid = appendContainer(dict, objects);
            bool ok = true;
            for (const QVariant &element : value.toList()) {
                quint64 elementUid = 0;
                if (!encode(element, depth + 1, elementUid)) {
                    ok = false;
                    break;
                }
                plist_array_append_item(objects, plist_new_uid(elementUid));
            }
            plist_dict_set_item(dict, "$class", plist_new_uid(classRecord(QStringLiteral("NSArray"))));
            return ok;
        }
        default:
            return false;
        }
    }

    plist_t m_objects;
    QHash<QString, quint64> m_strings;
    QHash<QString, quint64> m_classes;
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
