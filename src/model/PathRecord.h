#pragma once

#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

#include "model/StoredValue.h"
#include "platform/media/MediaTime.h"

// A path drawn over the video or recorded by the tracker: samples in drawn coordinates
// (fractions 0..1 of the drawing rectangle, the video's aspect-fit rectangle in the preview,
// origin bottom-left) with the time of each, counted from the start of the stroke; the path
// begins at `pathProposedTime` of the composition, so sample i lies at
// pathProposedTime + pathTimes[i]. Effects that follow a path, the window's list and the
// naming pop-ups share one record (PathRecordRef): renaming a path or merging a stroke into
// it changes it for every holder.
//
// Stored form (project files and parameter sets), exactly these keys, points and times as
// StoredValue keeps them:
//   "pathPercentPoints"  [[x, y], …]
//   "pathTimes"          [[seconds, timescale], …], one per point
//   "pathName"           text; absent when the record has no name
//   "pathProposedTime"   [seconds, timescale]; [NaN, 0] for no time
// A stored record comes from outside: reading checks every element's kind, count and range
// and refuses the whole record with a reason rather than guess.
struct PathRecord
{
    // Upper bound of the samples of one record: an hour's stroke at 240 samples a second.
    static constexpr qsizetype maximumPoints = 864000;
    // The keys of the four fields, which the masks and tracking boxes share.
    static inline const QString pointsKey = QStringLiteral("pathPercentPoints");
    static inline const QString timesKey = QStringLiteral("pathTimes");
    static inline const QString nameKey = QStringLiteral("pathName");
    static inline const QString proposedTimeKey = QStringLiteral("pathProposedTime");

    std::optional<QString> pathName;
    QList<QPointF> pathPercentPoints;
    QList<MediaTime> pathTimes;
    MediaTime pathProposedTime = MediaTime::invalid();

    // The name the pop-ups show ("" when the record has none).
    QString name() const { return pathName.value_or(QString()); }
    // Whether `name` names this record, as the pop-ups match names: ignoring case.
    bool isNamed(const QString &name) const;

    QVariantMap storedRecord() const;
    // Nothing, with the reason, when `stored` is not a path of the form above. Keys beyond
    // the four are not read.
    static std::optional<PathRecord> fromStoredRecord(const QVariant &stored, QString *reason = nullptr);

    // Times compare as times, whatever their scales.
    friend bool operator==(const PathRecord &, const PathRecord &) = default;

protected:
    // The four keys onto `stored`, and back from it (false, with the reason, when damaged).
    void writePathKeys(QVariantMap &stored) const;
    bool readPathKeys(const QVariantMap &stored, QString *reason);
};

using PathRecordRef = std::shared_ptr<PathRecord>;
Q_DECLARE_METATYPE(PathRecordRef)

// `candidate` made unique among `takenNames`, ignoring case: each clash appends a space and
// the next number, in passes until one changes nothing ("A" beside "A" and "A 2" becomes
// "A 2 3").
QString uniqueRecordName(const QString &candidate, const QStringList &takenNames);
