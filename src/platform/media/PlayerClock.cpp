/*
 * Hands each caller one shared monotonic clock, built on the first call; C++ runs that static's
 * initialisation once even with concurrent callers.
 */
#include "platform/media/PlayerClock.h"

#include <chrono>

namespace {

class HostClock : public PlayerClock
{
public:
    double seconds() const override
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
};

} // namespace

PlayerClock::~PlayerClock() = default;

PlayerClockRef PlayerClock::hostClock()
{
    static const PlayerClockRef clock = std::make_shared<HostClock>();
    return clock;
}
