#pragma once

#include "platform/media/TimeRange.h"

// What the filter time blocks ask of their window beyond the chain's edits, the playback's
// clock and transport, the time display and the window's views: the range selected between
// the frames strip's handles. The window answers it; tests fake it. Main thread only.
class FilterTimesWindow
{
public:
    virtual ~FilterTimesWindow();

    virtual TimeRange currentSelectedTimeRange() const = 0;
};
