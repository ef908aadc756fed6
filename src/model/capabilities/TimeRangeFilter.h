#pragma once

#include "platform/media/TimeRange.h"

// An effect carrying a medium of its own with a trimmed time range.
class TimeRangeFilter
{
public:
    virtual ~TimeRangeFilter() = default;
    virtual TimeRange currentTimeRange() const = 0;
};
