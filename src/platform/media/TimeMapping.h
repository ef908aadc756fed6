#pragma once

#include "platform/media/TimeRange.h"

// Where a span of a source track plays: `source` in the source track's time maps to
// `target` in the composition track's time. Unequal durations mean the span is scaled.
struct TimeMapping
{
    TimeRange source;
    TimeRange target;

    friend bool operator==(const TimeMapping &a, const TimeMapping &b)
    {
        return a.source == b.source && a.target == b.target;
    }
};
