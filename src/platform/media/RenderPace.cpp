#include "platform/media/RenderPace.h"

#include "platform/media/MediaTime.h"

#include <algorithm>

namespace renderpace {

// How far beyond the frame a frame started now would reach a render looks for one that
// reading on reaches in time. Further, reading on hardly gains on the clock, and the aim
// would rest on a cost of passing over known only roughly (a few moments after the machine
// got faster, the average still says it is slow): passing over seconds of frames to land
// where a few would have done.
constexpr double kLookAheadSeconds = 0.25;

// When a render reading on from `from` to `frame` (passing over the frames between) would
// compose it, judged by its pace.
double arrival(const RenderPace::Pace &pace, size_t from, size_t frame)
{
    return pace.now + pace.latency + double(frame > from ? frame - from : 0) * std::max(0.0, pace.passCost);
}

// Whether `frame` composed by then still shows: it arrives before the next one is due, or is
// the last.
bool landsInTime(const FrameTimeList &times, size_t from, size_t frame, const RenderPace::Pace &pace)
{
    return frame + 1 >= times.size() || arrival(pace, from, frame) < times[frame + 1].seconds();
}

} // namespace renderpace

RenderPace::Choice RenderPace::next(const FrameTimeList &times, size_t from, size_t i, double now,
                                    const std::function<size_t(size_t)> &syncFrom) const
{
    Pace pace;
    pace.now = now;
    pace.latency = m_latency;
    pace.passCost = m_passCost;
    const size_t paced = paceFrame(times, from, i, pace);
    // Only a render far behind weighs a sync sample (see syncFrame).
    if (from >= times.size() || i >= times.size() || m_latency < 0
        || !(now - times[from].seconds() > kFallenBehindSeconds))
        return {paced, false};
    // A sync sample that shows before going on there would take is of no use.
    const double syncTakes = m_syncCost > 0 ? m_syncCost : m_latency;
    const size_t searchFrom = std::max(
        i, std::min(times.size() - 1, times.firstAtOrAfter(MediaTime::makeWithSeconds(now + syncTakes, 1000000))));
    const size_t next = syncFrame(times, from, paced, pace, syncFrom(searchFrom));
    return {next, next != paced};
}

void RenderPace::frameComposed(const FrameCost &cost, bool atSync)
{
    m_latency = latencyAfter(m_latency, cost);
    m_passCost = passCostAfter(m_passCost, cost);
    if (atSync)
        m_syncCost = m_syncCost < 0 ? cost.took : 0.5 * (m_syncCost + cost.took);
}

size_t RenderPace::paceFrame(const FrameTimeList &times, size_t from, size_t i, const Pace &pace)
{
    if (!std::isfinite(pace.now) || pace.latency < 0 || i >= times.size())
        return i;
    // The decoders read on from `from`: every frame passed over on the way costs its decoding
    // before the frame aimed at is even begun. A frame composed by then shows from when it
    // arrives to when the next one is due; one that would arrive when the next is due is
    // never shown and not worth composing.
    const size_t reading = from <= i ? from : i;
    const double horizon = pace.now + pace.latency + renderpace::kLookAheadSeconds;
    for (size_t j = i; j < times.size() && (j == i || times[j].seconds() <= horizon); ++j)
        if (renderpace::landsInTime(times, reading, j, pace))
            return j;
    // Reading on reaches no frame in time soon (passing over a frame costs about as long as
    // it lasts, or longer): the frame a frame started now would reach, were passing over
    // free. It stays nearest the clock and may yet show, where a frame further ahead would
    // rest on a cost of passing over that varies from frame to frame by as much as it gains
    // on the clock; what it costs to get there counts in the next aim. A render far behind
    // goes on at a sync sample instead (see syncFrame).
    const double arrival = pace.now + pace.latency;
    while (i + 1 < times.size() && arrival >= times[i + 1].seconds())
        ++i;
    return i;
}

size_t RenderPace::syncFrame(const FrameTimeList &times, size_t from, size_t paced, const Pace &pace, size_t sync)
{
    if (sync >= times.size() || sync == paced || from + 1 >= times.size() || !std::isfinite(pace.now)
        || pace.latency < 0)
        return paced;
    const double behind = pace.now - times[from].seconds();
    if (!(behind > kFallenBehindSeconds))
        return paced;
    // Before the frame reading on aims at, the sync sample shows first.
    if (sync < paced)
        return sync;
    if (renderpace::landsInTime(times, from, paced, pace))
        return paced;
    // Reading on reaches no frame in time soon: passing over frames gains on the clock what a
    // frame lasts less what passing over it costs, frame after frame, and is back in step
    // once those gains make up for how far behind it is. Until then it shows nothing.
    const double pass = std::max(0.0, pace.passCost);
    const double gain = (times[from + 1] - times[from]).seconds() - pass;
    const double inStep = gain > 0 ? pace.now + std::max(0.0, behind) * pass / gain : INFINITY;
    return times[sync].seconds() < inStep ? sync : paced;
}

double RenderPace::latencyAfter(double latency, const FrameCost &cost)
{
    const double own = std::max(0.0, cost.took - cost.catchingUp);
    return latency < 0 ? own : 0.75 * latency + 0.25 * own;
}

double RenderPace::passCostAfter(double passCost, const FrameCost &cost)
{
    // A seek's cost says nothing of reading on; a frame reached without passing any, nothing
    // of passing.
    if (cost.passed == 0 || cost.sought)
        return passCost;
    // Weighed more than the latency's samples: jumps are fewer than frames, and an average
    // that lags after the machine got busier aims short, jump after jump, each landing late.
    const double each = std::max(0.0, cost.catchingUp) / double(cost.passed);
    return passCost < 0 ? each : 0.5 * passCost + 0.5 * each;
}
