#pragma once

#include "platform/media/TimeRange.h"

// What the information labels ask of the window beyond the labels and the position slider
// among its outlets (whose mirror is the playback's): the ready item's length and the frames
// strip's selection.
class PlayerInformationHost
{
public:
    // Seconds of the ready item (0 without a player or while the item is not ready).
    virtual double duration() const = 0;
    // The range selected on the frames strip; its duration is not above zero when nothing is.
    virtual TimeRange currentSelectedTimeRange() const = 0;

protected:
    ~PlayerInformationHost() = default;
};
