#pragma once

#include "platform/media/MediaTime.h"

// A span of media time: [start, start + duration). Containment is half-open as everywhere
// in the media layer; callers wanting a closed end compare against end() themselves.
struct TimeRange
{
    MediaTime start;
    MediaTime duration;

    static TimeRange make(const MediaTime &start, const MediaTime &duration) { return {start, duration}; }
    // [start, end); invalid when end precedes start.
    static TimeRange fromTimeToTime(const MediaTime &start, const MediaTime &end);
    static TimeRange zero() { return {MediaTime::zero(), MediaTime::zero()}; }
    static TimeRange invalid() { return {}; }

    // start + duration (+inf for an endless range).
    MediaTime end() const { return MediaTime::add(start, duration); }
    // Start and duration valid, duration not negative.
    bool isValid() const;
    // Valid with a zero duration.
    bool isEmpty() const;
    // start <= t < end; false for an invalid range or time.
    bool containsTime(const MediaTime &t) const;
    // `other` lies wholly inside this range (an empty range inside when its start is).
    bool containsTimeRange(const TimeRange &other) const;
    // The overlap of the two; TimeRange::zero() when they do not overlap, invalid when
    // either is invalid.
    TimeRange intersection(const TimeRange &other) const;
    // The smallest range covering both; invalid when either is invalid.
    TimeRange unionWith(const TimeRange &other) const;

    friend bool operator==(const TimeRange &a, const TimeRange &b)
    {
        return a.start == b.start && a.duration == b.duration;
    }
    friend bool operator!=(const TimeRange &a, const TimeRange &b) { return !(a == b); }
};

Q_DECLARE_METATYPE(TimeRange)
