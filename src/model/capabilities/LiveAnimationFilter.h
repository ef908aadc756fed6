#pragma once

#include "platform/media/MediaTime.h"

// An effect that moves by itself over its time range (a live animation) or follows the
// frame time from its position pad: the pad's edits record the effect's own times, and its
// start point is recomputed from the pad at a given time.
class LiveAnimationFilter
{
public:
    virtual ~LiveAnimationFilter() = default;
    virtual MediaTime currentTime() const = 0;
    virtual MediaTime animationStart() const = 0;
    // Recomputes the start point from the position pad's point and the live animation at
    // `time`.
    virtual void updateStartPointForLiveAnimationWithTime(const MediaTime &time) { (void)time; }
};
