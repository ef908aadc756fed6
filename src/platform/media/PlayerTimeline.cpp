/*
 * Turns clock readings into item time from one anchor that threads share under a lock.
 */
#include "platform/media/PlayerTimeline.h"

#include <algorithm>
#include <cmath>

void PlayerTimeline::setClock(std::function<double()> clock)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_clock = std::move(clock);
}

PlayerTimeline::Anchor PlayerTimeline::anchor() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_anchor;
}

void PlayerTimeline::setAnchor(const Anchor &anchor)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_anchor = anchor;
}

double PlayerTimeline::itemSeconds() const
{
    // The clock function is called after the lock is released, so it may itself use this timeline.
    std::function<double()> clock;
    Anchor anchor;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        clock = m_clock;
        anchor = m_anchor;
    }
    return itemSeconds(anchor, clock ? clock() : 0.0);
}

double PlayerTimeline::itemSeconds(const Anchor &anchor, double clock)
{
    double t = anchor.item;
    if (anchor.rate != 0.0)
        t += anchor.rate * (clock - anchor.clock);
    if (!std::isfinite(t))
        t = anchor.item;
    // From item 10 at rate 2, 1.5 clock seconds give 13, held to 12 when the duration is 12.
    return std::clamp(t, 0.0, std::max(0.0, anchor.duration));
}
