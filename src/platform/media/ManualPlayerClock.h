#pragma once

#include "platform/media/PlayerClock.h"

#include <atomic>
#include <memory>

class ManualPlayerClock;
using ManualPlayerClockRef = std::shared_ptr<ManualPlayerClock>;

// A clock that only moves when told to: tests drive playback with it, frame by frame,
// through a WallClockAudioOutput made on it. Times set backwards are ignored (a clock
// never goes back).
class ManualPlayerClock : public PlayerClock
{
public:
    static ManualPlayerClockRef create(double seconds = 0.0) { return std::make_shared<ManualPlayerClock>(seconds); }
    explicit ManualPlayerClock(double seconds = 0.0) : m_seconds(seconds) {}

    double seconds() const override { return m_seconds.load(); }
    void setSeconds(double seconds);
    void advance(double seconds) { setSeconds(m_seconds.load() + seconds); }

private:
    std::atomic<double> m_seconds;
};
