#pragma once

#include <QStringList>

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

    // What the live-animation panel sets up: the effect's menu of motions (built once, its
    // titles shown in the panel's "Live Animation" pop-up), the time scale of its cycle
    // and the cycle's length.
    virtual void createLiveMenu() {}
    virtual QStringList liveMenu() const { return {}; }
    virtual void setTimeScale(int32_t timeScale) { (void)timeScale; }
    virtual void setLiveAnimationDuration(const MediaTime &duration) { (void)duration; }
};
