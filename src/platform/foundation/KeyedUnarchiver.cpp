#include "platform/foundation/KeyedUnarchiver.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/PropertyList.h"

#include <QDateTime>
#include <QPointF>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr qint64 unarchiverReferenceDateMs = 978307200000LL; // 2001-01-01T00:00:00Z
// Dates further than this from the reference date are taken as damage (about 3 million
// years: far beyond any file time, well inside QDateTime's range).
constexpr double unarchiverMaximumSeconds = 1e14;

bool unarchiverIsInteger(const QVariant &value)
{
    return value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong;
}

// Decodes the object table of a keyed archive (already read into a QVariantList, UIDs
// kept) into the value tree it describes.
class KeyedArchiveReader
{
public:
    explicit KeyedArchiveReader(const QVariantList &objects)
        : m_objects(objects),
          m_state(size_t(objects.size()), Unvisited),
          m_values(size_t(objects.size())),
          m_heights(size_t(objects.size()), 0)
    {
    }

    QVariant object(const QVariant &uid)
    {
        int height = 0;
        return decodeReference(uid, 0, height);
    }

private:
    enum State : unsigned char { Unvisited, InProgress, Done };

    bool uidIndex(const QVariant &value, qsizetype &index) const
    {
        if (value.metaType() != QMetaType::fromType<PropertyList::UID>())
            return false;
        const quint64 uid = value.value<PropertyList::UID>().value;
        // UID 0 is "$null": a nil member, which no dictionary or array can hold.
        if (uid == 0 || uid >= quint64(m_objects.size()))
            return false;
        index = qsizetype(uid);
        return true;
    }

    // Each object is decoded once; later references share the result (QVariant copies are
    // cheap), so an archive whose objects refer to one another many times over cannot
    // multiply into an enormous tree. An object met again while it is being decoded is a
    // cycle, which a value tree cannot hold. `height` returns the nesting below the
    // object, so that a shared object reused further down still respects the depth limit.
    QVariant decodeReference(const QVariant &uid, int depth, int &height)
    {
        qsizetype index = 0;
        if (!uidIndex(uid, index) || depth > KeyedArchiver::maximumObjectDepth)
            return {};
        const size_t i = size_t(index);
        if (m_state[i] == Done) {
            height = m_heights[i];
            if (depth + height > KeyedArchiver::maximumObjectDepth)
                return {};
            return m_values[i];
        }
        if (m_state[i] == InProgress)
            return {};
        m_state[i] = InProgress;
        height = 0;
        QVariant value = decode(m_objects.at(index), depth, height);
        if (!value.isValid())
            return {}; // the whole read fails; the state no longer matters
        m_state[i] = Done;
        m_values[i] = value;
        m_heights[i] = height;
        return value;
    }

    QString className(const QVariantMap &object) const
    {
        qsizetype index = 0;
        if (!uidIndex(object.value(QStringLiteral("$class")), index))
            return {};
        const QVariant &record = m_objects.at(index);
        if (record.typeId() != QMetaType::QVariantMap)
            return {};
        const QVariantMap map = record.toMap();
        const QVariant name = map.value(QStringLiteral("$classname"));
        const QVariant classes = map.value(QStringLiteral("$classes"));
        if (name.typeId() != QMetaType::QString || classes.typeId() != QMetaType::QVariantList)
            return {};
        bool listed = false;
        for (const QVariant &entry : classes.toList()) {
            if (entry.typeId() != QMetaType::QString)
                return {};
            listed = listed || entry.toString() == name.toString();
        }
        return listed ? name.toString() : QString();
    }

    QVariant decode(const QVariant &object, int depth, int &height)
    {
        switch (object.typeId()) {
        case QMetaType::QString:
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
        case QMetaType::QByteArray: // data stored inline, as the platform does for NSData
            return object;
        case QMetaType::QVariantMap:
            break;
        default:
            return {}; // plain arrays, dates or UIDs have no place in the table itself
        }

        const QVariantMap map = object.toMap();
        const QString name = className(map);
        if (name == QLatin1String("NSDictionary") || name == QLatin1String("NSMutableDictionary"))
            return dictionary(map, depth, height);
        if (name == QLatin1String("NSArray") || name == QLatin1String("NSMutableArray"))
            return array(map, depth, height);
        if (name == QLatin1String("NSString") || name == QLatin1String("NSMutableString")) {
            const QVariant text = map.value(QStringLiteral("NS.string"));
            return text.typeId() == QMetaType::QString ? text : QVariant();
        }
        if (name == QLatin1String("NSData") || name == QLatin1String("NSMutableData")) {
            const QVariant bytes = map.value(QStringLiteral("NS.data"));
            return bytes.typeId() == QMetaType::QByteArray ? bytes : QVariant();
        }
        if (name == QLatin1String("NSDate"))
            return date(map);
        if (name == QLatin1String("NSNull")) {
            // The null object encodes nothing but its class; anything more is not one.
            return map.size() == 1 ? QVariant::fromValue(nullptr) : QVariant();
        }
        if (name == QLatin1String("NSValue"))
            return boxedPoint(map);
        if (name == QLatin1String("OmbrelMediaTime"))
            return boxedTime(map);
        return {}; // a class we do not know: a foreign file
    }

    // Only the point kind of NSValue, in exactly the form the archiver writes: "{x, y}"
    // with two finite numbers. Every other kind (ranges, rectangles, raw bytes) is refused.
    static QVariant boxedPoint(const QVariantMap &object)
    {
        const QVariant special = object.value(QStringLiteral("NS.special"));
        const QVariant text = object.value(QStringLiteral("NS.pointval"));
        if (object.size() != 3 || !unarchiverIsInteger(special) || special.toLongLong() != 1
            || text.typeId() != QMetaType::QString)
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

    static QVariant boxedTime(const QVariantMap &object)
    {
        const QVariant value = object.value(QStringLiteral("value"));
        const QVariant timescale = object.value(QStringLiteral("timescale"));
        const QVariant flags = object.value(QStringLiteral("flags"));
        const QVariant epoch = object.value(QStringLiteral("epoch"));
        if (object.size() != 5 || !unarchiverIsInteger(value) || !unarchiverIsInteger(timescale)
            || !unarchiverIsInteger(flags) || !unarchiverIsInteger(epoch))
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

    static QVariant date(const QVariantMap &object)
    {
        const QVariant time = object.value(QStringLiteral("NS.time"));
        if (time.typeId() != QMetaType::Double && !unarchiverIsInteger(time))
            return {};
        const double seconds = time.toDouble();
        if (!std::isfinite(seconds) || std::fabs(seconds) > unarchiverMaximumSeconds)
            return {};
        const qint64 ms = unarchiverReferenceDateMs + qint64(std::llround(seconds * 1000.0));
        return QVariant(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    }

    QVariant array(const QVariantMap &object, int depth, int &height)
    {
        const QVariant members = object.value(QStringLiteral("NS.objects"));
        if (members.typeId() != QMetaType::QVariantList)
            return {};
        const QVariantList uids = members.toList();
        QVariantList list;
        list.reserve(uids.size());
        for (const QVariant &uid : uids) {
            int below = 0;
            QVariant element = decodeReference(uid, depth + 1, below);
            if (!element.isValid())
                return {};
            height = std::max(height, below + 1);
            list.append(element);
        }
        return QVariant(list);
    }

    QVariant dictionary(const QVariantMap &object, int depth, int &height)
    {
        const QVariant keys = object.value(QStringLiteral("NS.keys"));
        const QVariant members = object.value(QStringLiteral("NS.objects"));
        if (keys.typeId() != QMetaType::QVariantList || members.typeId() != QMetaType::QVariantList)
            return {};
        const QVariantList keyUids = keys.toList();
        const QVariantList valueUids = members.toList();
        if (keyUids.size() != valueUids.size())
            return {};
        // Every key a string gives a QVariantMap, every key data a data-keyed dictionary; a
        // mixture, or keys of any other kind, has no form here. No key may repeat.
        QVariantMap map;
        KeyedArchiveDataDictionary dataMap;
        for (qsizetype i = 0; i < keyUids.size(); ++i) {
            int below = 0;
            const QVariant key = decodeReference(keyUids.at(i), depth + 1, below);
            const bool textKey = key.typeId() == QMetaType::QString;
            if (!textKey && key.typeId() != QMetaType::QByteArray)
                return {};
            if (textKey ? !dataMap.isEmpty() : !map.isEmpty())
                return {};
            if (textKey ? map.contains(key.toString()) : dataMap.contains(key.toByteArray()))
                return {};
            QVariant value = decodeReference(valueUids.at(i), depth + 1, below);
            if (!value.isValid())
                return {};
            height = std::max(height, below + 1);
            if (textKey)
                map.insert(key.toString(), value);
            else
                dataMap.insert(key.toByteArray(), value);
        }
        if (!dataMap.isEmpty())
            return QVariant::fromValue(dataMap);
        return QVariant(map);
    }

    const QVariantList m_objects;
    std::vector<State> m_state;
    std::vector<QVariant> m_values;
    std::vector<int> m_heights;
};

} // namespace

QVariant KeyedUnarchiver::unarchiveObjectWithData(const QByteArray &data)
{
    const QVariant parsed = PropertyList::objectWithData(data, PropertyList::UIDs::Keep);
    if (parsed.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap top = parsed.toMap();
    const QVariant archiver = top.value(QStringLiteral("$archiver"));
    const QVariant version = top.value(QStringLiteral("$version"));
    const QVariant topObjects = top.value(QStringLiteral("$top"));
    const QVariant objects = top.value(QStringLiteral("$objects"));
    if (archiver.typeId() != QMetaType::QString || archiver.toString() != QLatin1String("NSKeyedArchiver"))
        return {};
    if (!unarchiverIsInteger(version) || version.toLongLong() != 100000)
        return {};
    if (topObjects.typeId() != QMetaType::QVariantMap || objects.typeId() != QMetaType::QVariantList)
        return {};
    const QVariantList table = objects.toList();
    if (table.isEmpty() || table.first().typeId() != QMetaType::QString
        || table.first().toString() != QLatin1String("$null"))
        return {};
    KeyedArchiveReader reader(table);
    return reader.object(topObjects.toMap().value(QStringLiteral("root")));
}

QVariant KeyedUnarchiver::unarchiveObjectWithFile(const QString &path)
{
    const QByteArray data = PropertyList::readRegularFile(path);
    if (data.isEmpty())
        return {};
    return unarchiveObjectWithData(data);
}
