/*
 * Converts a tracking box to its dictionary and back. Reading checks the keys one after another,
 * filling a local record that is returned only when all have passed; the first failure ends it
 * with a reason. Points and numbers go through StoredValue, so they follow the same rules as those
 * of a path.
 */
#include "model/TrackingRecord.h"

#include <cmath>

#include "model/PathRecord.h"

namespace trackingrecord {

// Bound to PathRecord's own keys, so the two records cannot drift apart in spelling.
const QString &kPoints = PathRecord::pointsKey;
const QString &kName = PathRecord::nameKey;
const QString kX = QStringLiteral("trackingXPercent");
const QString kY = QStringLiteral("trackingYPercent");
const QString kType = QStringLiteral("trackingType");
const QString kTolerance = QStringLiteral("trackingTolerance");

// The empty result lets a check give its reason and return in one statement; a null `reason` is
// skipped.
std::optional<TrackingRecord> refuse(QString *reason, const QString &why)
{
    if (reason)
        *reason = why;
    return std::nullopt;
}

} // namespace trackingrecord

QVariantMap TrackingRecord::storedRecord() const
{
    using namespace trackingrecord;
    QVariantList points;
    for (const QPointF &p : pathPercentPoints)
        points.append(StoredValue::storedPoint(p));
    // The type is widened to qint64 because reading takes only Int and LongLong. The tolerance
    // goes in as a float, a kind finiteNumber accepts.
    return {{kPoints, points},
            {kName, pathName},
            {kX, trackingXPercent},
            {kY, trackingYPercent},
            {kType, qint64(trackingType)},
            {kTolerance, trackingTolerance}};
}

std::optional<TrackingRecord> TrackingRecord::fromStoredRecord(const QVariant &stored, QString *reason)
{
    using namespace trackingrecord;
    if (stored.typeId() != QMetaType::QVariantMap)
        return refuse(reason, QStringLiteral("it is not a dictionary"));
    const QVariantMap map = stored.toMap();
    TrackingRecord record;
    const QVariantList points = map.value(kPoints).toList();
    // The kind is checked as well as the count, since toList can also convert other containers. A
    // record written without its one point is refused here.
    const std::optional<QPointF> centre =
        map.value(kPoints).typeId() == QMetaType::QVariantList && points.size() == 1
        ? StoredValue::point(points.first())
        : std::nullopt;
    if (!centre)
        return refuse(reason, QStringLiteral("its centre is not one point"));
    record.pathPercentPoints = {*centre};
    // A missing key fails too, unlike a path's optional name; an unnamed box must carry empty
    // text.
    if (map.value(kName).typeId() != QMetaType::QString)
        return refuse(reason, QStringLiteral("its name is not text"));
    record.pathName = map.value(kName).toString();
    const std::optional<double> x = StoredValue::finiteNumber(map.value(kX));
    const std::optional<double> y = StoredValue::finiteNumber(map.value(kY));
    // Zero is refused but 1, the whole picture, is allowed.
    if (!x || !y || *x <= 0 || *x > 1 || *y <= 0 || *y > 1)
        return refuse(reason, QStringLiteral("its box size is not two fractions of the picture"));
    record.trackingXPercent = *x;
    record.trackingYPercent = *y;
    const QVariant type = map.value(kType);
    const bool whole = type.typeId() == QMetaType::Int || type.typeId() == QMetaType::LongLong;
    // Checked before the cast, so `Type` holds only its two declared values.
    if (!whole || (type.toLongLong() != 0 && type.toLongLong() != 1))
        return refuse(reason, QStringLiteral("its tracking type is neither 0 nor 1"));
    record.trackingType = Type(quint32(type.toLongLong()));
    const std::optional<double> tolerance = StoredValue::finiteNumber(map.value(kTolerance));
    if (!tolerance || *tolerance < 0 || *tolerance > 1)
        return refuse(reason, QStringLiteral("its tolerance is not a number from 0 to 1"));
    // Narrowing comes after the range check; 0 and 1 are exact in a float, so rounding cannot
    // leave the range.
    record.trackingTolerance = float(*tolerance);
    return record;
}
