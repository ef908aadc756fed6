/*
 * Answers whether the effect is active at the current time, passes its own inputs to the live
 * animation and brackets an export with one snapshot.
 */
#include "effects/stylize/AnimatedPointFilter.h"

bool AnimatedPointFilter::isInTimeRange() const
{
    const MediaTime now = m_live.currentTime();
    return !(now > m_live.animationEnd() || now < m_live.animationStart());
}

void AnimatedPointFilter::updateStartPointForLiveAnimationWithTime(const MediaTime &time)
{
    m_live.updateStartPointForLiveAnimationWithTime(time, LiveAnimation::inputsOf(*this));
}

void AnimatedPointFilter::copyFilterParameters()
{
    // A second copy before a restore replaces the first, so the two calls must come in pairs.
    m_parameters = Parameters{imageRect(), currentTime(), drawingSize()};
    m_live.setLastPathIndex(LiveAnimation::notFound);
}

void AnimatedPointFilter::restoreFilterParameters()
{
    if (!m_parameters)
        return;
    setImageRect(m_parameters->imageRect);
    m_live.setCurrentTime(m_parameters->currentTime);
    setDrawingSize(m_parameters->drawingSize);
    m_parameters.reset();
    m_live.setLastPathIndex(LiveAnimation::notFound);
}
