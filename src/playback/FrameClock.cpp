#include "playback/FrameClock.h"

#include <algorithm>
#include <cmath>

namespace frameclock {
// A tick this close to a slot's start counts in that slot (times rounded between timescales).
constexpr double kSlotSlack = 1e-9;
} // namespace frameclock

FrameClock::FrameClock(double frameDuration)
{
    setFrameDuration(frameDuration);
}

void FrameClock::setFrameDuration(double seconds)
{
    m_frameDuration = seconds > 0.0 && std::isfinite(seconds) ? seconds : 1.0 / 30.0;
    reset();
}

void FrameClock::reset()
{
    m_pulledAny = false;
    m_lastSlot = 0;
    m_pulledBefore = false;
    m_slotBefore = 0;
}

FrameClock::Tick FrameClock::tick(double itemSeconds, double rate)
{
    const double d = m_frameDuration;
    if (!std::isfinite(itemSeconds) || !std::isfinite(rate) || rate == 0.0) {
        // Paused (or no usable clock): every tick looks, a frame apart.
        m_pulledAny = false;
        return {true, d};
    }
    const int64_t slot = int64_t(std::floor(itemSeconds / d + frameclock::kSlotSlack));
    const bool forward = rate > 0.0;
    Tick t;
    t.pull = !m_pulledAny || slot != m_lastSlot;
    if (t.pull) {
        m_pulledBefore = m_pulledAny;
        m_slotBefore = m_lastSlot;
        m_pulledAny = true;
        m_lastSlot = slot;
    }
    // The next slot in the direction of play, in wall time at this rate.
    t.wait = std::max(0.0, (aim(forward ? slot + 1 : slot - 1, rate) - itemSeconds) / rate);
    return t;
}

double FrameClock::aim(int64_t slot, double rate) const
{
    const double d = m_frameDuration;
    const double lead = std::min(kLead * std::abs(rate), 0.5 * d);
    // Backwards, a slot is entered at its end.
    return rate > 0.0 ? double(slot) * d + lead : double(slot + 1) * d - lead;
}

bool FrameClock::deferPull(double itemSeconds, double rate, double retry)
{
    if (!m_pulledAny || !std::isfinite(itemSeconds) || !std::isfinite(rate) || rate == 0.0)
        return false;
    // Where the slot ends in the direction of play, in wall seconds from now.
    const double end = double(rate > 0.0 ? m_lastSlot + 1 : m_lastSlot) * m_frameDuration;
    if ((end - itemSeconds) / rate <= retry)
        return false;
    m_pulledAny = m_pulledBefore;
    m_lastSlot = m_slotBefore;
    return true;
}

double FrameClock::waitAfterPull(double itemSeconds, double rate) const
{
    const double d = m_frameDuration;
    if (!m_pulledAny || !std::isfinite(itemSeconds) || !std::isfinite(rate) || rate == 0.0)
        return d;
    return std::max(0.0, (aim(rate > 0.0 ? m_lastSlot + 1 : m_lastSlot - 1, rate) - itemSeconds) / rate);
}
