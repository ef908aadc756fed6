#pragma once

#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

// A box placed over the video around an object to track, waiting for the object's name:
// once named, the tracker follows the box from frame to frame into a path record of that
// name. The box's centre is in drawn coordinates (fractions of the drawing rectangle, origin
// bottom-left); its size is a fraction of the picture's width and of its height, as the
// tracker takes it.
//
// Form (as the window's list holds it), exactly these keys:
//   "pathPercentPoints"   [[x, y]]  the centre: one point of two finite numbers
//   "pathName"            text ("" until named)
//   "trackingXPercent", "trackingYPercent"  the box's size, finite numbers above 0, at most 1
//   "trackingType"        0 accurate, 1 fast
//   "trackingTolerance"   the least confidence an observation must exceed, 0 to 1
// Reading refuses, with the reason, anything else in those keys.
struct TrackingRecord
{
    enum class Type : quint32 { Accurate = 0, Fast = 1 };

    QList<QPointF> pathPercentPoints; // one point, the box's centre
    QString pathName;
    double trackingXPercent = 0.3;
    double trackingYPercent = 0.3;
    Type trackingType = Type::Accurate;
    float trackingTolerance = 0.0f;

    QVariantMap storedRecord() const;
    static std::optional<TrackingRecord> fromStoredRecord(const QVariant &stored, QString *reason = nullptr);

    friend bool operator==(const TrackingRecord &, const TrackingRecord &) = default;
};

using TrackingRecordRef = std::shared_ptr<TrackingRecord>;
Q_DECLARE_METATYPE(TrackingRecordRef)
