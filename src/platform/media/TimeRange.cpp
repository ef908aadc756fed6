/*
 * Implements the tests and set operations on half-open spans of media time. Operations on two
 * ranges check validity first, so an invalid operand gives false or an invalid range and never
 * reaches the comparisons.
 */
#include "platform/media/TimeRange.h"

TimeRange TimeRange::fromTimeToTime(const MediaTime &start, const MediaTime &end)
{
    TimeRange r{start, MediaTime::subtract(end, start)};
    return r.isValid() ? r : invalid();
}

bool TimeRange::isValid() const
{
    return start.isValid() && duration.isValid()
        && MediaTime::compare(duration, MediaTime::zero()) >= 0;
}

bool TimeRange::isEmpty() const
{
    return isValid() && MediaTime::compare(duration, MediaTime::zero()) == 0;
}

bool TimeRange::containsTime(const MediaTime &t) const
{
    if (!isValid() || !t.isValid())
        return false;
    // The end is excluded, so a time where two adjoining ranges meet belongs to the second alone.
    return MediaTime::compare(t, start) >= 0 && MediaTime::compare(t, end()) < 0;
}

bool TimeRange::containsTimeRange(const TimeRange &other) const
{
    if (!isValid() || !other.isValid())
        return false;
    // Both ends are exclusive, so equal ends still count as contained.
    return MediaTime::compare(other.start, start) >= 0
        && MediaTime::compare(other.end(), end()) <= 0;
}

TimeRange TimeRange::intersection(const TimeRange &other) const
{
    if (!isValid() || !other.isValid())
        return invalid();
    const MediaTime s = MediaTime::maximum(start, other.start);
    const MediaTime e = MediaTime::minimum(end(), other.end());
    // Ranges that merely touch, such as [0, 10) and [10, 15), count as not overlapping.
    if (MediaTime::compare(e, s) <= 0)
        return zero();
    return {s, MediaTime::subtract(e, s)};
}

TimeRange TimeRange::unionWith(const TimeRange &other) const
{
    if (!isValid() || !other.isValid())
        return invalid();
    // A gap between the two is covered as well: [0, 2) and [5, 6) give [0, 6).
    const MediaTime s = MediaTime::minimum(start, other.start);
    const MediaTime e = MediaTime::maximum(end(), other.end());
    return {s, MediaTime::subtract(e, s)};
}
