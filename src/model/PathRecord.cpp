/*
 * Converts a path record to its stored dictionary and back, and makes record names unique. Writing
 * runs from storedRecord through writePathKeys, which has StoredValue encode the points and times;
 * reading runs from fromStoredRecord through readPathKeys, which decodes them pair by pair and
 * stops at the first bad element with a reason. The two key-level methods work on a map the caller
 * supplies, so other keys can sit beside the path's own. uniqueRecordName works on plain strings,
 * apart from the rest.
 */
#include "model/PathRecord.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace pathrecord {

// Returns false so that a failed check can give its reason and leave in one statement; `reason`
// may be null when the caller wants no text.
bool refuse(QString *reason, const QString &why)
{
    if (reason)
        *reason = why;
    return false;
}

} // namespace pathrecord

// An unnamed record compares as empty text, so an empty `name` matches it.
bool PathRecord::isNamed(const QString &name) const
{
    return this->name().compare(name, Qt::CaseInsensitive) == 0;
}

void PathRecord::writePathKeys(QVariantMap &stored) const
{
    QVariantList points, times;
    points.reserve(pathPercentPoints.size());
    times.reserve(pathTimes.size());
    for (const QPointF &p : pathPercentPoints)
        points.append(StoredValue::storedPoint(p));
    for (const MediaTime &t : pathTimes)
        times.append(StoredValue::storedTime(t));
    stored.insert(pointsKey, points);
    stored.insert(timesKey, times);
    // `stored` may already hold a name, so having none must remove the key. An empty name is still
    // written and reads back as a name, not as none.
    if (pathName)
        stored.insert(nameKey, *pathName);
    else
        stored.remove(nameKey);
    stored.insert(proposedTimeKey, StoredValue::storedTime(pathProposedTime));
}

// Fills the record in place, so a false return can leave it half changed; fromStoredRecord reads
// into a local record and drops it on failure.
bool PathRecord::readPathKeys(const QVariantMap &stored, QString *reason)
{
    using pathrecord::refuse;
    // A record without points or times is an empty stroke (a tracked path before its first
    // frame); one with them has a time for every point, as the overlay walks both together.
    const QVariant points = stored.value(pointsKey, QVariantList());
    const QVariant times = stored.value(timesKey, QVariantList());
    if (points.typeId() != QMetaType::QVariantList || times.typeId() != QMetaType::QVariantList)
        return refuse(reason, QStringLiteral("its points or times are not lists"));
    const QVariantList pointList = points.toList(), timeList = times.toList();
    if (pointList.size() != timeList.size())
        return refuse(reason, QStringLiteral("it has %1 points but %2 times").arg(pointList.size()).arg(timeList.size()));
    // The counts are equal by now, so one check bounds both lists before room is reserved.
    if (pointList.size() > maximumPoints)
        return refuse(reason, QStringLiteral("it has more than %1 points").arg(maximumPoints));
    pathPercentPoints.clear();
    pathTimes.clear();
    pathPercentPoints.reserve(pointList.size());
    pathTimes.reserve(timeList.size());
    for (qsizetype i = 0; i < pointList.size(); ++i) {
        const std::optional<QPointF> p = StoredValue::point(pointList.at(i));
        if (!p)
            return refuse(reason, QStringLiteral("point %1 is not two finite numbers").arg(i));
        const std::optional<MediaTime> t = StoredValue::time(timeList.at(i));
        if (!t)
            return refuse(reason, QStringLiteral("time %1 is not a [seconds, timescale] pair").arg(i));
        pathPercentPoints.append(*p);
        pathTimes.append(*t);
    }
    // The name, like the start time below, is reset first: an absent key then means none, whatever
    // the record held before.
    pathName.reset();
    if (stored.contains(nameKey)) {
        if (stored.value(nameKey).typeId() != QMetaType::QString)
            return refuse(reason, QStringLiteral("its name is not text"));
        pathName = stored.value(nameKey).toString();
    }
    pathProposedTime = MediaTime::invalid();
    if (stored.contains(proposedTimeKey)) {
        const std::optional<MediaTime> t = StoredValue::time(stored.value(proposedTimeKey));
        if (!t)
            return refuse(reason, QStringLiteral("its start time is not a [seconds, timescale] pair"));
        pathProposedTime = *t;
    }
    return true;
}

QVariantMap PathRecord::storedRecord() const
{
    QVariantMap stored;
    writePathKeys(stored);
    return stored;
}

std::optional<PathRecord> PathRecord::fromStoredRecord(const QVariant &stored, QString *reason)
{
    if (stored.typeId() != QMetaType::QVariantMap) {
        pathrecord::refuse(reason, QStringLiteral("it is not a dictionary"));
        return std::nullopt;
    }
    PathRecord record;
    if (!record.readPathKeys(stored.toMap(), reason))
        return std::nullopt;
    return record;
}

QString uniqueRecordName(const QString &candidate, const QStringList &takenNames)
{
    QString name = candidate;
    qint64 n = 1;
    bool changed = true;
    // Each pass that changes the name adds a suffix, so there are at most as many passes as
    // names.
    while (changed) {
        changed = false;
        // A name changed late in a pass has not been compared with the earlier entries, hence the
        // repeat. "A" against ["A 2", "A"]: pass one gives "A 2", pass two "A 2 3", pass three
        // changes nothing.
        for (const QString &taken : takenNames) {
            if (taken.compare(name, Qt::CaseInsensitive) == 0) {
                ++n;
                name = QStringLiteral("%1 %2").arg(name).arg(n);
                changed = true;
            }
        }
    }
    return name;
}
