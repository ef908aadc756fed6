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
        m_pulledAny = true;
        m_lastSlot = slot;
    }
    // The middle of the next slot in the direction of play, in wall time at this rate.
    const double target = (double(forward ? slot + 1 : slot - 1) + 0.5) * d;
    t.wait = std::max(0.0, (target - itemSeconds) / rate);
    return t;
}

double FrameClock::waitAfterPull(double itemSeconds, double rate) const
{
    const double d = m_frameDuration;
    if (!m_pulledAny || !std::isfinite(itemSeconds) || !std::isfinite(rate) || rate == 0.0)
        return d;
    const double target = (double(rate > 0.0 ? m_lastSlot + 1 : m_lastSlot - 1) + 0.5) * d;
    return std::max(0.0, (target - itemSeconds) / rate);
}
