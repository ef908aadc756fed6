#include "platform/foundation/KeyedUnarchiver.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/PropertyList.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

constexpr qint64 unarchiverReferenceDateMs = 978307200000LL; // 2001-01-01T00:00:00Z
// Dates further than this from the reference date are taken as damage (about 3 million
// years: far beyond any file time, well inside QDateTime's range).
constexpr double unarchiverMaximumSeconds = 1e14;

QString unarchiverString(plist_t node)
{
    char *text = nullptr;
    plist_get_string_val(node, &text);
    QString result = text ? QString::fromUtf8(text) : QString();
    std::free(text);
    return result;
}

bool unarchiverIs(plist_t node, plist_type type)
{
    return node && plist_get_node_type(node) == type;
}

class KeyedArchiveReader
{
public:
    explicit KeyedArchiveReader(plist_t objects)
        : m_objects(objects),
          m_count(plist_array_get_size(objects)),
          m_state(m_count, Unvisited),
          m_values(m_count),
          m_heights(m_count, 0)
    {
    }

    QVariant object(plist_t uidNode)
    {
        int height = 0;
        return decodeReference(uidNode, 0, height);
    }

private:
    enum State : unsigned char { Unvisited, InProgress, Done };

    bool uidIndex(plist_t node, uint32_t &index) const
    {
        if (!unarchiverIs(node, PLIST_UID))
            return false;
        uint64_t uid = 0;
        plist_get_uid_val(node, &uid);
        // UID 0 is "$null": a nil member, which no dictionary or array can hold.
        if (uid == 0 || uid >= m_count)
            return false;
        index = uint32_t(uid);
        return true;
    }

    // Each object is decoded once; later references share the result (QVariant copies are
    // cheap), so an archive whose objects refer to one another many times over cannot
    // multiply into an enormous tree. An object met again while it is being decoded is a
    // cycle, which a value tree cannot hold. `height` returns the nesting below the
    // object, so that a shared object reused further down still respects the depth limit.
    QVariant decodeReference(plist_t uidNode, int depth, int &height)
    {
        uint32_t index = 0;
        if (!uidIndex(uidNode, index) || depth > KeyedArchiver::maximumObjectDepth)
            return {};
        if (m_state[index] == Done) {
            height = m_heights[index];
            if (depth + height > KeyedArchiver::maximumObjectDepth)
                return {};
            return m_values[index];
        }
        if (m_state[index] == InProgress)
            return {};
        m_state[index] = InProgress;
        height = 0;
        QVariant value = decode(plist_array_get_item(m_objects, index), depth, height);
        if (!value.isValid())
            return {}; // the whole read fails; the state no longer matters
        m_state[index] = Done;
        m_values[index] = value;
        m_heights[index] = height;
        return value;
    }

    QString className(plist_t object) const
    {
        uint32_t index = 0;
        if (!uidIndex(plist_dict_get_item(object, "$class"), index))
            return {};
        plist_t record = plist_array_get_item(m_objects, index);
        if (!unarchiverIs(record, PLIST_DICT))
            return {};
        plist_t name = plist_dict_get_item(record, "$classname");
        plist_t classes = plist_dict_get_item(record, "$classes");
        if (!unarchiverIs(name, PLIST_STRING) || !unarchiverIs(classes, PLIST_ARRAY))
            return {};
        const QString result = unarchiverString(name);
        bool listed = false;
        const uint32_t n = plist_array_get_size(classes);
        for (uint32_t i = 0; i < n; ++i) {
            plist_t entry = plist_array_get_item(classes, i);
            if (!unarchiverIs(entry, PLIST_STRING))
                return {};
            listed = listed || unarchiverString(entry) == result;
        }
        return listed ? result : QString();
    }

    QVariant decode(plist_t object, int depth, int &height)
    {
        if (!object)
            return {};
        switch (plist_get_node_type(object)) {
        case PLIST_STRING:
            return QVariant(unarchiverString(object));
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(object, &b);
            return QVariant(b != 0);
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(object, &u);
            const qint64 v = qint64(u);
            if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
                return QVariant(int(v));
            return QVariant(v);
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(object, &d);
            return QVariant(d);
        }
        case PLIST_DATA:
            return data(object);
        case PLIST_DICT:
            break;
        default:
            return {};
        }

        const QString name = className(object);
        if (name == QLatin1String("NSDictionary") || name == QLatin1String("NSMutableDictionary"))
            return dictionary(object, depth, height);
        if (name == QLatin1String("NSArray") || name == QLatin1String("NSMutableArray"))
            return array(object, depth, height);
        if (name == QLatin1String("NSString") || name == QLatin1String("NSMutableString")) {
            plist_t text = plist_dict_get_item(object, "NS.string");
            return unarchiverIs(text, PLIST_STRING) ? QVariant(unarchiverString(text)) : QVariant();
        }
        if (name == QLatin1String("NSData") || name == QLatin1String("NSMutableData")) {
            plist_t bytes = plist_dict_get_item(object, "NS.data");
            return unarchiverIs(bytes, PLIST_DATA) ? data(bytes) : QVariant();
        }
        if (name == QLatin1String("NSDate"))
            return date(object);
        return {}; // a class we do not know: a foreign file
    }

    static QVariant data(plist_t node)
    {
        char *bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        QByteArray result(bytes ? bytes : "", bytes ? qsizetype(length) : 0);
        std::free(bytes);
        return QVariant(result);
    }

    static QVariant date(plist_t object)
    {
        plist_t time = plist_dict_get_item(object, "NS.time");
        if (!unarchiverIs(time, PLIST_REAL))
            return {};
        double seconds = 0;
        plist_get_real_val(time, &seconds);
        if (!std::isfinite(seconds) || std::fabs(seconds) > unarchiverMaximumSeconds)
            return {};
        const qint64 ms = unarchiverReferenceDateMs + qint64(std::llround(seconds * 1000.0));
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    }

    QVariant array(plist_t object, int depth, int &height)
    {
        plist_t members = plist_dict_get_item(object, "NS.objects");
        if (!unarchiverIs(members, PLIST_ARRAY))
            return {};
        const uint32_t n = plist_array_get_size(members);
        QVariantList list;
        list.reserve(qsizetype(n));
        for (uint32_t i = 0; i < n; ++i) {
            int below = 0;
            QVariant element = decodeReference(plist_array_get_item(members, i), depth + 1, below);
            if (!element.isValid())
                return {};
            height = std::max(height, below + 1);
            list.append(element);
        }
        return QVariant(list);
    }

    QVariant dictionary(plist_t object, int depth, int &height)
    {
        plist_t keys = plist_dict_get_item(object, "NS.keys");
        plist_t members = plist_dict_get_item(object, "NS.objects");
        if (!unarchiverIs(keys, PLIST_ARRAY) || !unarchiverIs(members, PLIST_ARRAY))
            return {};
        const uint32_t n = plist_array_get_size(keys);
        if (plist_array_get_size(members) != n)
            return {};
        QVariantMap map;
        for (uint32_t i = 0; i < n; ++i) {
            int below = 0;
            const QVariant key = decodeReference(plist_array_get_item(keys, i), depth + 1, below);
            if (key.typeId() != QMetaType::QString)
                return {}; // only string keys have a QVariantMap form
            const QString name = key.toString();
            if (map.contains(name))
                return {};
            QVariant value = decodeReference(plist_array_get_item(members, i), depth + 1, below);
            if (!value.isValid())
                return {};
            height = std::max(height, below + 1);
            map.insert(name, value);
        }
        return QVariant(map);
    }

    plist_t m_objects;
    uint32_t m_count;
    std::vector<State> m_state;
    std::vector<QVariant> m_values;
    std::vector<int> m_heights;
};

} // namespace

QVariant KeyedUnarchiver::unarchiveObjectWithData(const QByteArray &data)
{
    PropertyList::Node root = PropertyList::parseBinary(data);
    plist_t top = static_cast<plist_t>(root.get());
    if (!unarchiverIs(top, PLIST_DICT))
        return {};
    plist_t archiver = plist_dict_get_item(top, "$archiver");
    plist_t version = plist_dict_get_item(top, "$version");
    plist_t topObjects = plist_dict_get_item(top, "$top");
    plist_t objects = plist_dict_get_item(top, "$objects");
    if (!unarchiverIs(archiver, PLIST_STRING) || unarchiverString(archiver) != QLatin1String("NSKeyedArchiver"))
        return {};
    uint64_t versionValue = 0;
    if (!unarchiverIs(version, PLIST_UINT))
        return {};
    plist_get_uint_val(version, &versionValue);
    if (versionValue != 100000)
        return {};
    if (!unarchiverIs(topObjects, PLIST_DICT) || !unarchiverIs(objects, PLIST_ARRAY))
        return {};
    plist_t null = plist_array_get_item(objects, 0);
    if (!unarchiverIs(null, PLIST_STRING) || unarchiverString(null) != QLatin1String("$null"))
        return {};
    KeyedArchiveReader reader(objects);
    return reader.object(plist_dict_get_item(topObjects, "root"));
}

QVariant KeyedUnarchiver::unarchiveObjectWithFile(const QString &path)
{
    const QByteArray data = PropertyList::readRegularFile(path);
    if (data.isEmpty())
        return {};
    return unarchiveObjectWithData(data);
}
