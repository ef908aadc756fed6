#pragma once

#include "platform/media/FrameTimeList.h"

#include <cmath>
#include <cstddef>
#include <functional>

// How a played render keeps pace with its item's clock: what its latest frames cost, and from
// that the frame it composes next. A frame that would be composed after its time is over is
// passed over (its pictures are neither converted nor composed), so that a render that
// cannot keep up drops frames evenly, one here and there, instead of falling behind and
// dropping runs of them. All times are item seconds. Not locked: its render keeps it under
// its own lock and decides on a copy.
class RenderPace
{
public:
    // Behind its clock by more than this, a render weighs going on at a sync sample ahead
    // against reading on (see syncFrame). Nearer, it reads on: a sync sample may lie seconds
    // ahead, and a render that is slow only for a moment would show nothing until then.
    static constexpr double kFallenBehindSeconds = 1.0;

    // How a render has kept pace lately.
    struct Pace
    {
        double now = NAN;      // the item clock; not finite while it does not play forwards
        double latency = -1.0; // from a frame's decoding started to it composed; < 0: not known yet
        // What passing over a frame on the way to the next one composed costs, its picture
        // decoded and dropped (reading on, not seeking); < 0: not known yet, taken as free.
        double passCost = -1.0;
    };
    // The frame to compose next, from `i` on, for decoders that read on from `from` (the
    // frame after the last one composed; past `i`: from `i`): the first that is not over
    // when it would be composed, reading on to it costing every frame passed over on the
    // way. `i` itself while the render keeps up, the clock stands or the pace is not known
    // yet; never a frame past the last. When reading on reaches no frame in time within a
    // moment, the frame a frame started now would reach, were passing over free.
    static size_t paceFrame(const FrameTimeList &times, size_t from, size_t i, const Pace &pace);

    // Where a render goes on when it has fallen behind its clock: `from` is the frame after
    // the last one composed (where its decoders read on from), `paced` the one paceFrame()
    // chose and `sync` the first frame at or after the next sync sample of its source that
    // going on there reaches in time (past the last: none). More than a moment behind:
    // `sync`, which is decoded from its own sample and shows in its time, when it comes
    // before `paced`, or when reading on reaches `paced` late and would be back in step only
    // after `sync` shows (passing over a frame gains on the clock what the frame lasts less
    // what passing over it costs; nothing when it costs as long or more). `paced` otherwise.
    static size_t syncFrame(const FrameTimeList &times, size_t from, size_t paced, const Pace &pace, size_t sync);

    // What one frame cost: from its decoding started to it composed, and the part of that
    // spent catching up because frames before it were passed over (its decoder opened or
    // sought, the pictures passed over decoded); how many frames were passed over on the way
    // to it, and whether its decoder was opened or sought for it (rather than reading on).
    struct FrameCost
    {
        double took = 0.0;
        double catchingUp = 0.0;
        size_t passed = 0;
        bool sought = false;
    };
    // The latency after a frame that cost `cost` (a moving average; `latency` < 0: none yet).
    // Only the cost of the frame itself counts: catching up is paid once per jump, and
    // counted as every frame's it would make the render aim further ahead, pass over more
    // frames and catch up longer, frame after frame.
    static double latencyAfter(double latency, const FrameCost &cost);
    // The cost of passing over a frame after a frame that cost `cost` (a moving average over
    // the frames reached by reading on past others; `passCost` < 0: none yet).
    static double passCostAfter(double passCost, const FrameCost &cost);

    // The frame to compose next and whether it is a sync sample's the render goes on at.
    struct Choice
    {
        size_t frame = 0;
        bool atSync = false;
    };
    // The frame to compose next, from `i` on, at item time `now` (not finite: the clock does
    // not play forwards, `i` itself): `from` is the frame after the last one composed (past
    // the last: none yet), `syncFrom` answers the first frame at or after the next sync
    // sample of the picture shown at a frame (past the last: none known).
    Choice next(const FrameTimeList &times, size_t from, size_t i, double now,
                const std::function<size_t(size_t)> &syncFrom) const;
    // Counts a frame composed, `atSync` when next() chose it at a sync sample.
    void frameComposed(const FrameCost &cost, bool atSync);

private:
    double m_latency = -1.0; // see Pace::latency
    double m_passCost = -1.0; // see Pace::passCost
    // How long the latest goings-on at a sync sample took from their start to the frame
    // composed, seeking and decoding the sample included; negative before the first.
    double m_syncCost = -1.0;
};
