#include "store/ProjectStoredForms.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/ParameterSet.h"
#include "store/ProjectFile.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/image/Filter.h"

namespace projectstoredforms {

const QString pathPercentPoints = QStringLiteral("pathPercentPoints");
const QString pathTimes = QStringLiteral("pathTimes");
const QString pathName = QStringLiteral("pathName");
const QString pathProposedTime = QStringLiteral("pathProposedTime");
const QString maskSubmasks = QStringLiteral("maskSubmasks");

bool isList(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantList;
}

// A finite number of the archive's number kinds (not a boolean: a coordinate or a second
// that reads as true is damage).
std::optional<double> finiteNumber(const QVariant &value)
{
    return ProjectFile::finiteNumber(value);
}

bool isWholeNumber(const QVariant &value)
{
    return value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong;
}

MediaTime boxedTime(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<MediaTime>() ? value.value<MediaTime>() : MediaTime::invalid();
}

// The four keys a stored path holds, written onto `stored`.
void writePathKeys(const QVariantMap &record, QVariantMap &stored)
{
    QVariantList points, times;
    for (const QVariant &p : record.value(pathPercentPoints).toList())
        points.append(ProjectStoredForms::storedPoint(p.toPointF()));
    for (const QVariant &t : record.value(pathTimes).toList())
        times.append(ProjectStoredForms::storedTime(boxedTime(t)));
    stored.insert(pathPercentPoints, points);
    stored.insert(pathTimes, times);
    if (record.value(pathName).typeId() == QMetaType::QString)
        stored.insert(pathName, record.value(pathName));
    else
        stored.remove(pathName);
    stored.insert(pathProposedTime, ProjectStoredForms::storedTime(boxedTime(record.value(pathProposedTime))));
}

// The four keys of a stored path read onto `record`; false when any is damaged.
bool readPathKeys(const QVariantMap &stored, QVariantMap &record)
{
    const QVariant points = stored.value(pathPercentPoints, QVariantList());
    const QVariant times = stored.value(pathTimes, QVariantList());
    if (!isList(points) || !isList(times))
        return false;
    const QVariantList pointList = points.toList(), timeList = times.toList();
    if (pointList.size() != timeList.size())
        return false; // every point has its time: the overlay walks both together
    QVariantList boxedPoints, boxedTimes;
    boxedPoints.reserve(pointList.size());
    boxedTimes.reserve(timeList.size());
    for (qsizetype i = 0; i < pointList.size(); ++i) {
        const std::optional<QPointF> p = ProjectStoredForms::point(pointList.at(i));
        const std::optional<MediaTime> t = ProjectStoredForms::time(timeList.at(i));
        if (!p || !t)
            return false;
        boxedPoints.append(*p);
        boxedTimes.append(QVariant::fromValue(*t));
    }
    record.insert(pathPercentPoints, boxedPoints);
    record.insert(pathTimes, boxedTimes);
    record.remove(pathName);
    if (stored.contains(pathName)) {
        if (stored.value(pathName).typeId() != QMetaType::QString)
            return false;
        record.insert(pathName, stored.value(pathName));
    }
    MediaTime proposed = MediaTime::invalid();
    if (stored.contains(pathProposedTime)) {
        const std::optional<MediaTime> t = ProjectStoredForms::time(stored.value(pathProposedTime));
        if (!t)
            return false;
        proposed = *t;
    }
    record.insert(pathProposedTime, QVariant::fromValue(proposed));
    return true;
}

// A submask as the overlay keeps it: a record of boxed points and times.
bool isBoxedRecord(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap record = value.toMap();
    for (const QVariant &p : record.value(pathPercentPoints).toList()) {
        if (p.typeId() != QMetaType::QPointF)
            return false;
    }
    for (const QVariant &t : record.value(pathTimes).toList()) {
        if (t.metaType() != QMetaType::fromType<MediaTime>())
            return false;
    }
    if (record.contains(pathPercentPoints) && !isList(record.value(pathPercentPoints)))
        return false;
    if (record.contains(pathTimes) && !isList(record.value(pathTimes)))
        return false;
    return record.value(pathPercentPoints).toList().size() == record.value(pathTimes).toList().size();
}

} // namespace projectstoredforms

const QString ProjectStoredForms::pathNameKey = projectstoredforms::pathName;

namespace ProjectStoredForms {

QVariant storedPoint(const QPointF &point)
{
    return QVariantList{point.x(), point.y()};
}

QVariant storedTime(const MediaTime &time)
{
    if (!time.isNumeric())
        return QVariantList{std::numeric_limits<double>::quiet_NaN(), qint64(0)};
    return QVariantList{time.seconds(), qint64(time.timescale)};
}

std::optional<QPointF> point(const QVariant &stored)
{
    if (!projectstoredforms::isList(stored))
        return std::nullopt;
    const QVariantList list = stored.toList();
    if (list.size() != 2)
        return std::nullopt;
    const std::optional<double> x = projectstoredforms::finiteNumber(list.at(0));
    const std::optional<double> y = projectstoredforms::finiteNumber(list.at(1));
    if (!x || !y)
        return std::nullopt;
    return QPointF(*x, *y);
}

std::optional<MediaTime> time(const QVariant &stored)
{
    if (!projectstoredforms::isList(stored))
        return std::nullopt;
    const QVariantList list = stored.toList();
    if (list.size() != 2 || !projectstoredforms::isWholeNumber(list.at(1)))
        return std::nullopt;
    const qint64 scale = list.at(1).toLongLong();
    if (scale < 0 || scale > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    const QVariant &seconds = list.at(0);
    if (scale == 0) {
        // The invalid time's pair; its seconds are NaN as written, or any number.
        const bool number = seconds.typeId() == QMetaType::Double || projectstoredforms::isWholeNumber(seconds);
        return number ? std::optional<MediaTime>(MediaTime::invalid()) : std::nullopt;
    }
    const std::optional<double> s = projectstoredforms::finiteNumber(seconds);
    if (!s)
        return std::nullopt;
    const MediaTime t = MediaTime::makeWithSeconds(*s, int32_t(scale));
    return t.isValid() ? std::optional<MediaTime>(t) : std::nullopt;
}

QVariantMap storedPath(const QVariantMap &record)
{
    QVariantMap stored;
    projectstoredforms::writePathKeys(record, stored);
    return stored;
}

QVariantMap storedMask(const QVariantMap &record)
{
    QVariantMap stored = record;
    if (record.contains(projectstoredforms::maskSubmasks))
        stored.insert(projectstoredforms::maskSubmasks, forArchive(record.value(projectstoredforms::maskSubmasks)));
    projectstoredforms::writePathKeys(record, stored);
    return stored;
}

std::optional<QVariantMap> path(const QVariant &stored)
{
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    QVariantMap record;
    if (!projectstoredforms::readPathKeys(stored.toMap(), record))
        return std::nullopt;
    return record;
}

std::optional<QVariantMap> mask(const QVariant &stored)
{
    if (stored.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = stored.toMap();
    // The mask's own settings are numbers (the eraser flag may be a boolean).
    for (const char *key : {"maskType", "maskSmoothing", "maskBrushSize", "maskClipType", "maskClipXPercent",
                            "maskClipYPercent", "maskClipAngle", "maskIsEraser"}) {
        const QString k = QString::fromLatin1(key);
        if (map.contains(k) && !ParameterSet::number(map.value(k)))
            return std::nullopt;
    }
    QVariantMap record = map;
    if (map.contains(projectstoredforms::maskSubmasks)) {
        const QVariant submasks = fromArchive(map.value(projectstoredforms::maskSubmasks));
        if (!projectstoredforms::isList(submasks))
            return std::nullopt;
        for (const QVariant &submask : submasks.toList()) {
            if (!projectstoredforms::isBoxedRecord(submask))
                return std::nullopt;
        }
        record.insert(projectstoredforms::maskSubmasks, submasks);
    }
    if (!projectstoredforms::readPathKeys(map, record))
        return std::nullopt;
    return record;
}

bool sameRecord(const QVariantMap &a, const QVariantMap &b)
{
    return a == b;
}

QString uniqueRecordName(const QString &candidate, const QVariantList &records)
{
    QString name = candidate;
    qint64 n = 1;
    bool changed = true;
    // Each pass that changes the name adds a suffix, so there are at most as many passes
    // as records.
    while (changed) {
        changed = false;
        for (const QVariant &record : records) {
            if (record.toMap().value(projectstoredforms::pathName).toString().compare(name, Qt::CaseInsensitive) == 0) {
                ++n;
                name = QStringLiteral("%1 %2").arg(name).arg(n);
                changed = true;
            }
        }
    }
    return name;
}

void sortValueEntriesByKey(QVariantList &entries)
{
    std::vector<std::pair<QString, QVariant>> items;
    items.reserve(size_t(entries.size()));
    for (const QVariant &entry : std::as_const(entries)) {
        QString key;
        QVariant value;
        ParameterSet::keyAndValue(entry.toMap(), key, value);
        items.emplace_back(key, entry);
    }
    std::stable_sort(items.begin(), items.end(), [](const auto &a, const auto &b) {
        return a.first.compare(b.first, Qt::CaseSensitive) < 0;
    });
    entries.clear();
    for (auto &item : items)
        entries.append(std::move(item.second));
}

QVariantMap storedKeyFrame(KeyFrame &keyFrame, const std::optional<QList<FilterEntryRef>> &allFilters)
{
    if (keyFrame.filterKeyFrameData.contains(ParameterSet::presetValues)) {
        QVariantList values = keyFrame.filterKeyFrameData.value(ParameterSet::presetValues).toList();
        sortValueEntriesByKey(values);
        keyFrame.filterKeyFrameData.insert(ParameterSet::presetValues, values);
    }
    qint64 index = ParameterSet::notFound;
    const Filter *effect = keyFrame.filterKeyFrameFilter.data();
    if (effect && allFilters) {
        for (qsizetype i = 0; i < allFilters->size(); ++i) {
            const FilterEntryRef &entry = allFilters->at(i);
            if (entry && entry->filterObject.get() == effect) {
                index = qint64(i);
                break;
            }
        }
    }
    const MediaTime &t = keyFrame.filterKeyFrameTime;
    return QVariantMap{
        {QStringLiteral("filterKeyFrameUpdated"), false},
        {QStringLiteral("filterKeyFramePreviousData"), QByteArray()},
        {QStringLiteral("filterKeyFrameTime"), t.isNumeric() ? t.seconds() : std::numeric_limits<double>::quiet_NaN()},
        {QStringLiteral("filterKeyFrameData"), keyFrame.filterKeyFrameData},
        {QStringLiteral("filterKeyFrameFilter"), index},
        {QStringLiteral("filterKeyFrameInterpolated"), keyFrame.filterKeyFrameInterpolated},
        {QStringLiteral("filterKeyFrameAngleDirection"), keyFrame.filterKeyFrameAngleDirection},
    };
}

std::shared_ptr<KeyFrame> keyFrame(const QVariant &stored,
                                   const std::function<FilterEntryRef(qint64)> &entryForIndex,
                                   int32_t timeScale, qint64 defaultAngleDirection)
{
    if (stored.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariantMap map = stored.toMap();
    const std::optional<qint64> index = ParameterSet::index(map.value(QStringLiteral("filterKeyFrameFilter")));
    if (!index)
        return {};
    const FilterEntryRef entry = entryForIndex(*index);
    if (!entry || !entry->filterObject)
        return {};
    const std::optional<double> seconds =
        projectstoredforms::finiteNumber(map.value(QStringLiteral("filterKeyFrameTime")));
    const MediaTime t = seconds ? MediaTime::makeWithSeconds(*seconds, timeScale) : MediaTime::invalid();
    if (!t.isNumeric() || MediaTime::compare(t, MediaTime::zero()) < 0)
        return {};
    const std::optional<QVariantMap> data = ParameterSet::checkedSet(map.value(QStringLiteral("filterKeyFrameData")));
    if (!data)
        return {};

    auto k = std::make_shared<KeyFrame>();
    k->filterKeyFrameFilter = entry->filterObject.get();
    k->filterKeyFrameTime = t;
    k->filterKeyFrameData = *data;
    if (k->filterKeyFrameData.contains(ParameterSet::presetValues)) {
        QVariantList values = k->filterKeyFrameData.value(ParameterSet::presetValues).toList();
        sortValueEntriesByKey(values);
        k->filterKeyFrameData.insert(ParameterSet::presetValues, values);
    }
    const QVariant interpolated = map.value(QStringLiteral("filterKeyFrameInterpolated"));
    k->filterKeyFrameInterpolated = ParameterSet::number(interpolated).value_or(0.0) != 0.0;
    const std::optional<qint64> direction = ParameterSet::index(map.value(QStringLiteral("filterKeyFrameAngleDirection")));
    k->filterKeyFrameAngleDirection = direction && *direction <= 1 ? *direction : defaultAngleDirection;
    return k;
}

QVariant forArchive(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<MediaTime>()) {
        const MediaTime t = value.value<MediaTime>();
        return QVariant::fromValue(KeyedArchiveTime{t.value, t.timescale, t.flags, 0});
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant &element : list)
            element = forArchive(element);
        return list;
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = forArchive(it.value());
        return map;
    }
    return value;
}

QVariant fromArchive(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<KeyedArchiveTime>()) {
        const KeyedArchiveTime t = value.value<KeyedArchiveTime>();
        MediaTime time;
        time.value = t.value;
        time.timescale = t.timescale;
        time.flags = t.flags;
        return QVariant::fromValue(time);
    }
    if (value.typeId() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        for (QVariant &element : list)
            element = fromArchive(element);
        return list;
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = fromArchive(it.value());
        return map;
    }
    return value;
}

} // namespace ProjectStoredForms
