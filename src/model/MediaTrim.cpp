/*
 * Builds the range the moved edge would give, then returns it only if the result itself passes a
 * second set of checks.
 */
#include "model/MediaTrim.h"

namespace MediaTrim {

std::optional<TimeRange> trimmedRange(const TimeRange &current, int which, const MediaTime &time,
                                      const MediaTime &mediumDuration)
{
    const MediaTime s = current.start, e = current.end(), A = mediumDuration, t = time;
    // Stays zero when neither edge case applies, and its zero duration then fails the one-second
    // check.
    TimeRange candidate = TimeRange::zero();
    if (which == 1 && t > MediaTime::zero() && t > s && t <= A)
        candidate = TimeRange::make(s, t - s);
    else if (which == 0 && t >= MediaTime::zero() && t < e && t < A)
        candidate = TimeRange::make(t, e - t);
    // With 2 s to 5 s, moving the end to 2.5 s leaves 0.5 s and is refused.
    const bool acceptable = candidate.end() > MediaTime::zero() && candidate.start >= MediaTime::zero()
                            && candidate.duration >= MediaTime::make(1, 1) && candidate.duration <= A
                            && !(candidate.start == current.start && candidate.duration == current.duration);
    if (!acceptable)
        return std::nullopt;
    return candidate;
}

} // namespace MediaTrim
