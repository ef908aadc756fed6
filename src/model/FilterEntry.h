#pragma once

#include <QList>

#include <memory>
#include <optional>

#include "platform/media/MediaTime.h"

class Filter;

// One effect of a window's chain. The entry is the only owner of its effect; panels,
// keyframes and the views hold entries or effects weakly. The time range is kept in
// composition time; the transition is [fade-in percent, fade-out percent] of the
// effect's duration, each 0 to 50. Entries are shared and edited in place (a time-range
// edit empties and refills `filterTime`), so the chain holds them by reference.
//
// Crossing a file or the clipboard, an entry is written with the keys "filterObject",
// "filterState", "filterTime" and "filterTransition".
struct FilterEntry
{
    std::shared_ptr<Filter> filterObject;
    bool filterState = true;              // false: paused
    QList<MediaTime> filterTime;          // [start, end]
    QList<double> filterTransition{0, 0}; // [fade-in %, fade-out %]
};

using FilterEntryRef = std::shared_ptr<FilterEntry>;

// The window's filter-chain store. Before the first effect is added there is no chain at
// all (not an empty one): readers tell the two apart.
struct ObjectValues
{
    std::optional<QList<FilterEntryRef>> allFilters;
};
