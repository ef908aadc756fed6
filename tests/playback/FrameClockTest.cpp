// The frame timer's schedule against a manual clock: wall time in microseconds, the player's
// item time following it at the rate, the timer firing after the wait rounded to whole
// milliseconds (as a Qt timer does) plus up to a millisecond of lateness.

#include "playback/FrameClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace frameclocktest {

struct Playback
{
    std::map<int64_t, int> pulls; // by slot
    int64_t firstSlot = 0, lastSlot = 0;
    int ticksWithoutPull = 0;
    // How far into its slot (in the direction of play) each pull came, in wall microseconds.
    int64_t earliestPull = INT64_MAX, latestPull = INT64_MIN;
};

// How the timer and the player's clock stray.
struct Clocks
{
    int64_t jitterLow = 0, jitterHigh = 999; // added to each wait, in microseconds
    int64_t clockStep = 0; // the player's time moves in steps of this much wall time (0: smoothly)
};

// Plays `frames` slots at `fps` and `rate` from item time `start`. `lateBy(i)` adds a busy
// main thread's delay in microseconds before the i-th tick.
template<typename Late>
Playback play(double fps, double rate, int frames, double start, Late lateBy, const Clocks &clocks = {})
{
    FrameClock clock(1.0 / fps);
    const double duration = frames / fps;
    Playback run;
    run.firstSlot = int64_t(std::floor(start * fps));
    int64_t wallMicros = 0;
    unsigned noise = 12345;
    for (int i = 0;; ++i) {
        const int64_t clockMicros = clocks.clockStep > 0 ? wallMicros / clocks.clockStep * clocks.clockStep : wallMicros;
        const double item = start + rate * double(clockMicros) * 1e-6;
        if (rate > 0 ? item >= start + duration : item < start - duration)
            break;
        const FrameClock::Tick tick = clock.tick(item, rate);
        if (tick.pull) {
            const int64_t slot = int64_t(std::floor(item * fps + 1e-9));
            ++run.pulls[slot];
            // Wall time since the slot was entered, forwards at its start, backwards at its end.
            const double entered = rate > 0 ? double(slot) / fps : double(slot + 1) / fps;
            const int64_t into = std::llround((item - entered) / rate * 1e6) + (wallMicros - clockMicros);
            if (i > 0) {
                run.earliestPull = std::min(run.earliestPull, into);
                run.latestPull = std::max(run.latestPull, into);
            }
        } else {
            ++run.ticksWithoutPull;
        }
        noise = noise * 1103515245u + 12345u;
        const int64_t jitter = clocks.jitterLow + int64_t((noise >> 16) % uint64_t(clocks.jitterHigh - clocks.jitterLow + 1));
        // A timer never fires before it was armed.
        wallMicros += std::max<int64_t>(0, int64_t(std::llround(tick.wait * 1000.0)) * 1000 + jitter + lateBy(i));
    }
    run.lastSlot = run.firstSlot + (rate > 0 ? frames - 1 : -frames);
    return run;
}

// Slots between the first and the last that did not get exactly one pull; the first few are
// reported.
int wrongSlots(const Playback &run)
{
    const int64_t low = std::min(run.firstSlot, run.lastSlot), high = std::max(run.firstSlot, run.lastSlot);
    int wrong = 0;
    for (int64_t slot = low; slot <= high; ++slot) {
        const auto it = run.pulls.find(slot);
        const int count = it == run.pulls.end() ? 0 : it->second;
        if (count != 1 && ++wrong <= 3)
            ADD_FAILURE() << "slot " << slot << " got " << count << " pulls";
    }
    if (int64_t(run.pulls.size()) != high - low + 1)
        ADD_FAILURE() << run.pulls.size() << " slots pulled of " << high - low + 1;
    return wrong;
}

// Where a tick aims in its slot, in wall microseconds after the slot is entered.
int64_t leadMicros(double fps, double rate)
{
    return std::llround(std::min(FrameClock::kLead, 0.5 / (fps * std::abs(rate))) * 1e6);
}

const double kRates[] = {24000.0 / 1001.0, 24, 25, 30000.0 / 1001.0, 30, 50, 60000.0 / 1001.0, 60};

} // namespace frameclocktest

using namespace frameclocktest;

// Ten thousand frames at every common rate, played forwards, slower, faster and backwards:
// each slot gets exactly one pull.
TEST(FrameClock, EverySlotGetsExactlyOnePull)
{
    for (const double fps : kRates)
        for (const double rate : {1.0, 0.5, 2.0, -1.0}) {
            SCOPED_TRACE(testing::Message() << fps << " fps at rate " << rate);
            const int frames = 10000;
            const double start = rate > 0 ? 0.0 : frames / fps;
            const Playback run = play(fps, rate, frames, start, [](int) { return int64_t(0); });
            EXPECT_EQ(wrongSlots(run), 0);
            // Each tick comes a few milliseconds into its slot: late by the timer's rounding
            // and lateness at most, never early enough for the slot before.
            EXPECT_EQ(run.ticksWithoutPull, 0);
            EXPECT_GE(run.earliestPull, leadMicros(fps, rate) - 500);
            EXPECT_LE(run.latestPull, leadMicros(fps, rate) + 1500);
        }
}

// A timer that fires up to 2 ms early or late, at every rate: no tick lands in the slot before
// its own (where it would pull nothing and have to look again), and each lands within the
// jitter of its aim, a few milliseconds into the slot, so that a frame shows that soon after
// its time has come. Then a player's clock that moves in steps, as one read from a sound
// device's position does: a tick may read its slot's time a step late and look again, yet
// every slot still gets its one pull, within a step of its aim.
TEST(FrameClock, TicksStayInTheirSlotWhenTheTimerOrTheClockStrays)
{
    struct Row
    {
        const char *what;
        Clocks clocks;
        std::initializer_list<double> rates;
        int64_t allowedLate; // past the aim, in wall microseconds
        bool everyTickPulls;
    };
    const Row rows[] = {
        {"timer +-2 ms", {-2000, 2000, 0}, {1.0, 0.5, 2.0, -1.0}, 2500, true},
        {"clock in 5 ms steps", {0, 999, 5000}, {1.0, 0.5, -1.0}, 5000 + 1500, false},
        {"clock in 10 ms steps", {0, 999, 10000}, {1.0, -1.0}, 10000 + 1500, false},
    };
    for (const Row &row : rows)
        for (const double fps : kRates)
            for (const double rate : row.rates) {
                SCOPED_TRACE(testing::Message() << row.what << ", " << fps << " fps at rate " << rate);
                const int frames = 10000;
                const double start = rate > 0 ? 0.0 : frames / fps;
                const Playback run = play(fps, rate, frames, start, [](int) { return int64_t(0); }, row.clocks);
                EXPECT_EQ(wrongSlots(run), 0);
                if (row.everyTickPulls) {
                    EXPECT_EQ(run.ticksWithoutPull, 0);
                }
                const int64_t lead = leadMicros(fps, rate);
                EXPECT_GE(run.earliestPull, std::min<int64_t>(lead + row.clocks.jitterLow - 500, lead - 500));
                EXPECT_LE(run.latestPull, lead + row.allowedLate);
            }
}

// A tick held up by a busy main thread: late within its slot, it still pulls that slot and
// the next tick comes in time for the next one; held past its slot, only the slot whose time
// has gone is missed, and every later one is pulled once.
TEST(FrameClock, ALateTickCatchesUpWithoutSkippingAShowableSlot)
{
    for (const double fps : kRates) {
        SCOPED_TRACE(testing::Message() << fps << " fps");
        const double slotMicros = 1e6 / fps;
        for (const double lateness : {0.25, 0.4, 0.9, 1.4}) {
            SCOPED_TRACE(testing::Message() << "late by " << lateness << " of a slot");
            // Ticks 100, 200, 300 come late.
            const Playback run = play(fps, 1.0, 400, 0.0, [&](int i) {
                return i == 99 || i == 199 || i == 299 ? int64_t(lateness * slotMicros) : int64_t(0);
            });
            int missed = 0, doubled = 0;
            for (int64_t slot = run.firstSlot; slot <= run.lastSlot; ++slot) {
                const auto it = run.pulls.find(slot);
                const int count = it == run.pulls.end() ? 0 : it->second;
                missed += count == 0;
                doubled += count > 1;
            }
            EXPECT_EQ(doubled, 0);
            // A tick due a few milliseconds into its slot and held up by less than the rest of
            // the slot still lands in it; held longer, the slots whose time went by meanwhile
            // are gone.
            const double aimedAt = double(leadMicros(fps, 1.0)) / slotMicros;
            const int expectedMissed = 3 * int(std::floor(lateness + aimedAt));
            EXPECT_EQ(missed, expectedMissed);
        }
    }
}

// Paused, every tick pulls (the window stops its timer once a frame shows); after a reset
// the first tick pulls even in the slot pulled last.
TEST(FrameClock, PausedTicksPullAndAResetPullsAgain)
{
    FrameClock clock(1.0 / 25.0);
    const FrameClock::Tick paused = clock.tick(1.0, 0.0);
    EXPECT_TRUE(paused.pull);
    EXPECT_DOUBLE_EQ(paused.wait, 1.0 / 25.0);
    EXPECT_TRUE(clock.tick(1.0, 1.0).pull);
    EXPECT_FALSE(clock.tick(1.01, 1.0).pull);
    clock.reset();
    EXPECT_TRUE(clock.tick(1.01, 1.0).pull);
    // The wait lands kLead of wall time into the next slot, which starts at 1.04; at double
    // speed that is twice as much item time.
    EXPECT_NEAR(clock.tick(1.02, 1.0).wait, 1.04 + FrameClock::kLead - 1.02, 1e-12);
    EXPECT_NEAR(clock.tick(1.02, 2.0).wait, (1.04 + 2.0 * FrameClock::kLead - 1.02) / 2.0, 1e-12);
    // Backwards the next slot, [0.96, 1.0), is entered at its end.
    EXPECT_NEAR(clock.tick(1.02, -1.0).wait, 1.02 - (1.0 - FrameClock::kLead), 1e-12);
}

// Every pull's work (the preview step rendering effects) takes part of a slot: the next tick
// is timed from when the work is done, so each slot still gets its one pull, up to work that
// takes nearly the whole slot. Timed from the tick's start, as before, every tick came late
// by the work and half the slots went unpulled once it took half a slot.
TEST(FrameClock, APullsWorkDoesNotDelayTheNextTick)
{
    for (const double fps : kRates)
        for (const double work : {0.3, 0.6, 0.9}) {
            SCOPED_TRACE(testing::Message() << fps << " fps, work " << work << " of a slot");
            FrameClock clock(1.0 / fps);
            const int frames = 2000;
            const int64_t workMicros = std::llround(work * 1e6 / fps);
            std::map<int64_t, int> pulls;
            int64_t wallMicros = 0;
            for (;;) {
                const double item = double(wallMicros) * 1e-6;
                if (item >= frames / fps)
                    break;
                const FrameClock::Tick tick = clock.tick(item, 1.0);
                double wait = tick.wait;
                if (tick.pull) {
                    ++pulls[int64_t(std::floor(item * fps + 1e-9))];
                    wallMicros += workMicros;
                    wait = clock.waitAfterPull(double(wallMicros) * 1e-6, 1.0);
                }
                // Whole milliseconds, up to one late.
                wallMicros += std::llround(wait * 1000.0) * 1000 + (wallMicros % 7) * 100;
            }
            int wrong = 0;
            for (int64_t slot = 0; slot < frames; ++slot)
                wrong += pulls.count(slot) == 1 && pulls[slot] == 1 ? 0 : 1;
            EXPECT_EQ(wrong, 0);
        }
}

// The display still busy with the last frame when a tick comes (painting a frame takes longer
// than a slot now and then): the tick does not pull, which would take the frame out of the
// output only for the display to refuse it, but looks again every 2 ms while the slot lasts.
// Each slot's frame still shows once, as soon as the display is free, where ticks that pulled
// regardless lost the slot after each long paint. A display busy past the whole slot loses
// that slot alone, and the tick at its end pulls (and is refused) rather than waiting on.
TEST(FrameClock, ABusyDisplayIsLookedAtAgainWithinTheSlot)
{
    struct Busy
    {
        double longSlots; // how long a long paint keeps the display, in slots
        int every;        // one frame in this many is long; the others take 0.3 of a slot
        int lostPerLong;  // slots lost to each long paint: those it covers whole, 1 or 2 of 2.5
    };
    const Busy patterns[] = {{1.2, 4, 0}, {1.1, 2, 0}, {0.8, 1, 0}, {2.5, 5, 2}};
    for (const double fps : kRates)
        for (const double rate : {1.0, 0.5, -1.0})
            for (const Busy &busy : patterns) {
                SCOPED_TRACE(testing::Message() << fps << " fps at rate " << rate << ", " << busy.longSlots
                                                << " slots every " << busy.every);
                FrameClock clock(1.0 / fps);
                const int frames = 600;
                const double slotMicros = 1e6 / fps / std::abs(rate);
                const double start = rate > 0 ? 0.0 : frames / fps;
                std::map<int64_t, int> shown;
                int refused = 0, pulls = 0, longPaints = 0;
                int64_t wallMicros = 0, freeAt = 0;
                unsigned noise = 777;
                for (;;) {
                    const double item = start + rate * double(wallMicros) * 1e-6;
                    if (rate > 0 ? item >= start + frames / fps : item <= 0.0)
                        break;
                    noise = noise * 1103515245u + 12345u;
                    const int64_t jitter = int64_t((noise >> 16) % 1000);
                    const FrameClock::Tick tick = clock.tick(item, rate);
                    double wait = tick.wait;
                    if (tick.pull && wallMicros < freeAt && clock.deferPull(item, rate, 0.002)) {
                        wallMicros += 2000 + jitter;
                        continue;
                    }
                    if (tick.pull) {
                        if (wallMicros >= freeAt) {
                            ++shown[int64_t(std::floor(item * fps + 1e-9))];
                            const bool isLong = ++pulls % busy.every == 0;
                            longPaints += isLong;
                            freeAt = wallMicros + std::llround((isLong ? busy.longSlots : 0.3) * slotMicros);
                        } else {
                            ++refused;
                        }
                        wait = clock.waitAfterPull(item, rate);
                    }
                    wallMicros += std::llround(wait * 1000.0) * 1000 + jitter;
                }
                int missing = 0, doubled = 0;
                for (int64_t slot = 0; slot < frames; ++slot) {
                    const int count = shown.count(slot) ? shown[slot] : 0;
                    missing += count == 0;
                    doubled += count > 1;
                }
                EXPECT_EQ(doubled, 0);
                // A long paint that ends inside the next slot loses nothing; one that outlasts it
                // loses the slots it covers whole (one, or two when it began late in its own),
                // each with at most one refused pull at its end (none when the last look lands
                // past the end).
                if (busy.lostPerLong == 0) {
                    EXPECT_EQ(missing, 0);
                } else {
                    EXPECT_GE(missing, longPaints - 1);
                    EXPECT_LE(missing, busy.lostPerLong * longPaints);
                }
                EXPECT_LE(refused, missing);
            }
}
