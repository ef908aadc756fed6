#pragma once

#include <QList>
#include <QPointF>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "model/FilterEntry.h"
#include "model/KeyFrame.h"
#include "platform/media/MediaTime.h"

// The forms in which drawn paths, masks and keyframes go into a project file and a parameter
// set, and back. In memory a path or mask record holds boxed points (QPointF) and boxed
// media times; a keyframe holds its effect weakly. On file:
//   point       [x, y]                        (doubles)
//   media time  [seconds, timescale]          ([NaN, 0] for a missing or invalid time)
//   path        exactly "pathPercentPoints", "pathTimes", "pathName" (absent when none)
//               and "pathProposedTime"
//   mask        every entry of the record, with those four converted as for a path;
//               "maskSubmasks" keeps its boxed values (the archiver writes them)
//   keyframe    "filterKeyFrameUpdated" false, "filterKeyFramePreviousData" empty,
//               "filterKeyFrameTime" seconds, "filterKeyFrameData" with its value entries
//               sorted by input key, "filterKeyFrameFilter" the chain index (not-found
//               when the effect is not in the chain), "filterKeyFrameInterpolated",
//               "filterKeyFrameAngleDirection"
//
// Files come from outside, so the readers check every element's kind, length and
// finiteness: a damaged record reads as nothing and the caller skips it.
namespace ProjectStoredForms {

QVariant storedPoint(const QPointF &point);
QVariant storedTime(const MediaTime &time);
// [x, y] with two finite numbers (booleans are not coordinates); nothing otherwise.
std::optional<QPointF> point(const QVariant &stored);
// [seconds, timescale]: the time of that many seconds at that scale (nearest unit); a scale
// of 0 gives the invalid time. Nothing for any other shape, a scale outside 0..2^31-1 or
// seconds that are not finite with a non-zero scale.
std::optional<MediaTime> time(const QVariant &stored);

QVariantMap storedPath(const QVariantMap &record);
QVariantMap storedMask(const QVariantMap &record);
// The in-memory records of stored ones; nothing when damaged (points and times must pair
// up, a name must be text, a mask's settings numbers and its submasks records of boxed
// points and times).
std::optional<QVariantMap> path(const QVariant &stored);
std::optional<QVariantMap> mask(const QVariant &stored);

// Whether two in-memory path or mask records hold the same entries (times compared as
// times, whatever their scales).
bool sameRecord(const QVariantMap &a, const QVariantMap &b);
// The key of a path's or a mask's name in its record, "pathName".
extern const QString pathNameKey;

// `candidate` made unique among the "pathName"s of `records`, ignoring case: each clash
// appends a space and the next number, in passes until one changes nothing ("A" beside
// "A" and "A 2" becomes "A 2 3").
QString uniqueRecordName(const QString &candidate, const QVariantList &records);

// Sorts value entries by the one key of their "presetFilterValue", case-sensitively;
// entries of equal keys keep their order.
void sortValueEntriesByKey(QVariantList &entries);

// The stored record of `keyFrame`; its data's value entries are sorted in place first, so
// the keyframe in memory keeps the order it was written in.
QVariantMap storedKeyFrame(KeyFrame &keyFrame, const std::optional<QList<FilterEntryRef>> &allFilters);
// A keyframe of a stored record. `entryForIndex` gives the chain entry a stored index now
// stands for (none: the keyframe is dropped). Its time is taken at `timeScale`; a record
// without a direction takes `defaultAngleDirection`.
std::shared_ptr<KeyFrame> keyFrame(const QVariant &stored,
                                   const std::function<FilterEntryRef(qint64)> &entryForIndex,
                                   int32_t timeScale, qint64 defaultAngleDirection);

// Deep copies that swap boxed media times for the archiver's own time value and back, for
// records (mask submasks) that keep their boxed values on file. Everything else is kept.
QVariant forArchive(const QVariant &value);
QVariant fromArchive(const QVariant &value);

} // namespace ProjectStoredForms
