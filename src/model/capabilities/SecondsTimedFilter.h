#pragma once

#include "model/capabilities/AnimationTimeFilter.h"
#include "model/capabilities/CurrentTimeFilter.h"
#include "platform/media/MediaTime.h"

// An effect that animates on the chain's time line in seconds: the chain gives it its time
// range as `animationStart` and `animationEnd` and, before every frame in the preview and in
// the export alike, the frame's composition time in seconds as `currentTime`. A new effect
// starts its range at time zero. Main thread only.
class SecondsTimedFilter : public CurrentTimeFilter, public AnimationTimeFilter
{
public:
    using CurrentTimeFilter::setCurrentTime;
    void setCurrentTime(double seconds) override { m_currentTime = seconds; }
    double currentTime() const { return m_currentTime; }
    void setAnimationStart(const MediaTime &start) override { m_animationStart = start; }
    void setAnimationEnd(const MediaTime &end) override { m_animationEnd = end; }
    MediaTime animationStart() const { return m_animationStart; }
    MediaTime animationEnd() const { return m_animationEnd; }

protected:
    // Seconds since the start of the time range (negative before it).
    double elapsedSeconds() const { return m_currentTime - m_animationStart.seconds(); }

private:
    double m_currentTime = 0;
    MediaTime m_animationStart = MediaTime::zero();
    MediaTime m_animationEnd;
};
