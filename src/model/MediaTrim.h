#pragma once

#include <optional>

#include "platform/media/MediaTime.h"
#include "platform/media/TimeRange.h"

// The trim rule of the effects that carry a medium of their own (a second video, a music
// file): the part of the medium one play takes, edited one edge at a time from the panel's
// trim fields.
namespace MediaTrim {

// The range after moving the start (`which` 0) or the end (1) of `current` to `time`, in a
// medium lasting `mediumDuration`; none when the change is refused: an edge past the other
// one or outside the medium, a range shorter than one second, another `which`, or no
// change at all.
std::optional<TimeRange> trimmedRange(const TimeRange &current, int which, const MediaTime &time,
                                      const MediaTime &mediumDuration);

} // namespace MediaTrim
