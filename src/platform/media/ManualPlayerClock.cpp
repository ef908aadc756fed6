/*
 * Moves the clock forward by a compare-and-swap loop, so concurrent setters cannot take it back.
 */
#include "platform/media/ManualPlayerClock.h"

#include <cmath>

void ManualPlayerClock::setSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return;
    double current = m_seconds.load();
    while (seconds > current && !m_seconds.compare_exchange_weak(current, seconds)) {
    }
}
