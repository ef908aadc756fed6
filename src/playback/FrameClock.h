#pragma once

#include <cstdint>

// When the window's frame timer ticks, so that every frame slot of the source gets exactly
// one pull. A slot is the stretch of item time one source frame is shown for, [k·d, (k+1)·d)
// for frame duration d. A timer at a fixed interval drifts against the player's clock (an
// interval rounded to whole milliseconds is 0.3 % short at 30 fps: a slot in three hundred
// gets two pulls or none); this schedule is re-armed at every tick from the player's time.
//
// The next tick aims kLead of wall time into the next slot (into the middle of a slot
// shorter than twice that): a frame shows within a few milliseconds of the sound it goes
// with, where a tick in the middle of the slot showed every frame half a frame late (20 ms
// at 25 fps). The lead keeps a timer rounded to whole milliseconds and a couple of
// milliseconds early out of the slot before; a tick that still lands there (a player clock
// that moves in steps reads a little behind) pulls nothing and aims again, a few
// milliseconds later. Lateness, the common fault of a busy main thread, has the rest of the
// slot.
//
// A tick that comes late (a busy main thread) pulls the slot it lands in and arms the next
// one for the slot after: a slot passed over entirely is one whose time had gone, never one
// that could still be shown. A tick that comes early, in the slot already pulled, pulls
// nothing and waits for the next. Reverse play walks the slots downwards; paused, each tick
// pulls and the next comes a frame later (the window stops its timer once a frame shows).
// Pure: the caller reads the clock and arms the timer.
class FrameClock
{
public:
    // How far into its slot, in wall seconds, a tick aims.
    static constexpr double kLead = 0.005;

    struct Tick
    {
        bool pull = false;   // this tick pulls a frame
        double wait = 0.0;   // wall seconds until the next tick
    };

    // `frameDuration` in seconds; 1/30 when not positive.
    explicit FrameClock(double frameDuration = 1.0 / 30.0);

    void setFrameDuration(double seconds);
    double frameDuration() const { return m_frameDuration; }

    // At a tick: the player's item time and rate now.
    Tick tick(double itemSeconds, double rate);
    // After a tick's pull, which takes its time (the preview step renders the frame): the
    // wall seconds from item time `itemSeconds`, read now, until the tick of the slot after
    // the one pulled; 0 when that has come. Waiting tick().wait after the work instead would
    // put every tick late by the work's time, a slot in two missed once it takes half a slot.
    double waitAfterPull(double itemSeconds, double rate) const;
    // At a tick that was to pull while the display is still busy with the last frame (the
    // pull would take the frame out of the output only for the display to refuse it): true
    // when the slot lasts more than `retry` wall seconds from item time `itemSeconds`, and the
    // tick that far off pulls it instead; false when it does not, and this tick pulls.
    bool deferPull(double itemSeconds, double rate, double retry);
    // Forgets the slot last pulled (a seek, a reload, a new item): the next tick pulls.
    void reset();

private:
    // The item time a tick for `slot` aims at, entering it in the direction of `rate`.
    double aim(int64_t slot, double rate) const;

    double m_frameDuration;
    bool m_pulledAny = false;
    int64_t m_lastSlot = 0;
    // The slot pulled before the one deferPull() took back.
    bool m_pulledBefore = false;
    int64_t m_slotBefore = 0;
};
