#pragma once

#include <QHash>
#include <QList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "model/FilterEntry.h"
#include "model/KeyFrame.h"
#include "platform/media/MediaTime.h"

// The form in which keyframes go into a project file, and back. In memory a keyframe holds
// its effect weakly; on file:
//   keyframe    "filterKeyFrameUpdated" false, "filterKeyFramePreviousData" empty,
//               "filterKeyFrameTime" seconds, "filterKeyFrameData" with its value entries
//               sorted by input key, "filterKeyFrameFilter" the chain index (not-found
//               when the effect is not in the chain), "filterKeyFrameInterpolated",
//               "filterKeyFrameAngleDirection"
// (The drawn paths and masks write and read their stored forms themselves: model/PathRecord,
// model/MaskRecord.)
//
// Files come from outside, so the reader checks every element's kind and range: a damaged
// record reads as nothing and the caller skips it.
namespace ProjectStoredForms {

// Sorts value entries by the one key of their "presetFilterValue", case-sensitively;
// entries of equal keys keep their order. False, the list untouched (still shared with
// whatever it was copied from), when they were in order already.
bool sortValueEntriesByKey(QVariantList &entries);

// The chain index of each effect of `allFilters` (its first place), as keyframes store it.
using ChainIndexes = QHash<const Filter *, qint64>;
ChainIndexes chainIndexes(const std::optional<QList<FilterEntryRef>> &allFilters);
// The stored record of `keyFrame`, its effect's index looked up in `indexes` (made once for
// all the keyframes of a save); its data's value entries are sorted in place first, so the
// keyframe in memory keeps the order it was written in.
QVariantMap storedKeyFrame(KeyFrame &keyFrame, const ChainIndexes &indexes);
// A keyframe of a stored record. `entryForIndex` gives the chain entry a stored index now
// stands for (none: the keyframe is dropped). Its time is taken at `timeScale`; a record
// without a direction takes `defaultAngleDirection`.
std::shared_ptr<KeyFrame> keyFrame(const QVariant &stored,
                                   const std::function<FilterEntryRef(qint64)> &entryForIndex,
                                   int32_t timeScale, qint64 defaultAngleDirection);

} // namespace ProjectStoredForms
