#pragma once

#include <memory>

class PlayerClock;
using PlayerClockRef = std::shared_ptr<PlayerClock>;

// A monotonic time base in seconds, readable from any thread. The player's item time
// advances at rate × this clock; what drives it is the audio output's played position
// (see AudioOutput), which itself follows a clock of this kind when there is no device.
class PlayerClock
{
public:
    virtual ~PlayerClock();
    // Seconds since an arbitrary origin; never goes backwards.
    virtual double seconds() const = 0;

    // The host's monotonic clock (steady_clock).
    static PlayerClockRef hostClock();
};
