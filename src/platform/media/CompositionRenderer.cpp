#include "platform/media/CompositionRenderer.h"

#include "platform/media/CompositionTrack.h"
#include "platform/media/SampleTable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <optional>

double CompositionRenderer::Segment::sourceSecondsAt(double targetSeconds) const
{
    const double target = targetRange.duration.seconds();
    const double ratio = target > 0 ? sourceRange.duration.seconds() / target : 1.0;
    return sourceRange.start.seconds() + (targetSeconds - targetRange.start.seconds()) * ratio;
}

double CompositionRenderer::Segment::targetSecondsAt(double sourceSeconds) const
{
    const double source = sourceRange.duration.seconds();
    const double ratio = source > 0 ? targetRange.duration.seconds() / source : 1.0;
    return targetRange.start.seconds() + (sourceSeconds - sourceRange.start.seconds()) * ratio;
}

std::vector<CompositionRenderer::Segment> CompositionRenderer::segmentsOfTrack(const std::shared_ptr<const AssetTrack> &track)
{
    std::vector<Segment> segments;
    if (!track)
        return segments;
    auto usable = [](const TimeRange &r) { return r.isValid() && r.start.isNumeric() && r.duration.isNumeric(); };
    if (auto composition = std::dynamic_pointer_cast<const CompositionTrack>(track)) {
        for (const CompositionTrackSegment &s : composition->segments()) {
            const TimeMapping &m = s.timeMapping();
            if (!usable(m.target) || m.target.duration <= MediaTime::zero())
                continue;
            Segment segment;
            segment.targetRange = m.target;
            if (!s.isEmpty() && usable(m.source)) {
                segment.source = s.sourceTrack();
                segment.sourceRange = m.source;
            }
            segments.push_back(segment);
        }
        return segments;
    }
    const TimeRange range = track->timeRange();
    if (usable(range) && range.duration > MediaTime::zero())
        segments.push_back({track, range, range});
    return segments;
}

TimeRange CompositionRenderer::renderRange(const Asset &asset, const TimeRange &requested)
{
    MediaTime duration = asset.duration();
    if (!duration.isNumeric() || duration < MediaTime::zero())
        duration = MediaTime::zero();
    const TimeRange all = TimeRange::make(MediaTime::zero(), duration);
    if (!requested.isValid() || !requested.start.isNumeric())
        return all;
    TimeRange r = requested;
    if (!r.duration.isNumeric())
        r.duration = MediaTime::subtract(duration, r.start); // endless: up to the end
    if (!r.duration.isNumeric() || r.duration < MediaTime::zero())
        return TimeRange::make(requested.start, MediaTime::zero());
    const TimeRange clipped = r.intersection(all);
    return clipped.isValid() ? clipped : TimeRange::make(requested.start, MediaTime::zero());
}

namespace compositionrenderer {

// A time as a whole number of `scale` units, when it is a plain number that is one exactly.
std::optional<int64_t> exactlyIn(const MediaTime &t, int64_t scale)
{
    if (!t.isNumeric() || t.timescale <= 0 || (t.flags & MediaTime::HasBeenRounded))
        return std::nullopt;
    const __int128 scaled = __int128(t.value) * scale;
    if (scaled % t.timescale != 0)
        return std::nullopt;
    const __int128 v = scaled / t.timescale;
    if (v > std::numeric_limits<int64_t>::max() / 4 || v < std::numeric_limits<int64_t>::min() / 4)
        return std::nullopt;
    return int64_t(v);
}

// The timescale the sum of times of these scales is made in (see MediaTime::add); zero when
// it does not fit.
int64_t sumScale(std::initializer_list<int32_t> scales)
{
    int64_t l = 1;
    for (const int32_t s : scales) {
        if (s <= 0)
            return 0;
        l = l / std::gcd<int64_t, int64_t>(l, s) * s;
        if (l > std::numeric_limits<int32_t>::max())
            return 0;
    }
    return l;
}


// Bounds of a span's sample times in whole units of a scale: a sample is listed while its time
// is before `end`, and its time moved into the composition falls in the render range when the
// time is at or after `from` and before `to`.
struct EvenBounds
{
    __int128 end, from, to;
};

// a / b rounded up, for b > 0.
__int128 ceilDiv(__int128 a, __int128 b)
{
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// The samples of a table of evenly spaced times from `firstPosition` on, as the general loop
// takes them one by one, without a step per sample: the first (the one on screen when the
// span starts, which may be clamped to its start) and those before the pending run opens go
// through `take`; every sample after that is the run's next step, up to the first at the
// span's end or the render range's, and the run is lengthened by their count at once. Only
// the first sample can be clamped, and the times only grow, so that what is passed over
// before the range and after its end are whole stretches found by division.
template <typename Take, typename Run>
void addEvenSpan(const SampleTable::EvenTimes &even, int64_t factor, size_t firstPosition, size_t count,
                 const EvenBounds &bounds, const Take &take, Run &run)
{
    const auto valueAt = [&](size_t p) { return (even.first + int64_t(p) * even.step) * factor; };
    // The first position whose time in the scale is at or after `bound` (count when none is).
    const auto firstReaching = [&](__int128 bound) {
        const __int128 p = ceilDiv(ceilDiv(bound, factor) - even.first, even.step);
        return size_t(std::clamp<__int128>(p, 0, __int128(count)));
    };
    const size_t stop = firstReaching(bounds.end);
    if (firstPosition >= stop)
        return;
    take(firstPosition, valueAt(firstPosition));
    const size_t tailStop = std::min(stop, firstReaching(bounds.to));
    size_t p = std::max(firstPosition + 1, firstReaching(bounds.from));
    for (; p < tailStop && run.count == 0; ++p)
        take(p, valueAt(p));
    if (run.count == 1 && p < tailStop) {
        run.step = even.step * factor;
        run.count += int64_t(tailStop - p);
    }
}

} // namespace compositionrenderer

// The multiples of `step` inside [from, to), found by whole-number arithmetic and added as
// one run: the first and the end multiple come from one exact division each, and each time
// is the step's value times its multiple in the step's own timescale, as the general loop
// makes it. A project of a hundred thousand offline clips lists millions of such frames
// through its gaps, where each took a floating multiplication and two rational comparisons.
// False, with nothing added, when a bound is not a plain number or a product would not fit.
bool CompositionRenderer::addWholeSteps(const MediaTime &step, const MediaTime &from, const MediaTime &to,
                                        FrameTimeList &times)
{
    const auto plain = [](const MediaTime &t) {
        return t.isNumeric() && t.timescale > 0 && !(t.flags & MediaTime::HasBeenRounded);
    };
    if (!plain(step) || !plain(from) || !plain(to) || step.value <= 0)
        return false;
    // k * step >= t  <=>  k * step.value * t.timescale >= t.value * step.timescale.
    const auto firstMultipleAtOrAfter = [&](const MediaTime &t) -> __int128 {
        const __int128 num = __int128(t.value) * step.timescale, den = __int128(step.value) * t.timescale;
        __int128 q = num / den;
        if (q * den < num)
            ++q;
        return std::max<__int128>(q, 0);
    };
    const __int128 first = firstMultipleAtOrAfter(from), end = firstMultipleAtOrAfter(to);
    if (end <= first)
        return true;
    // The general loop's floating products are exact below 2^53: beyond, it runs as it
    // always did.
    constexpr __int128 exact = __int128(1) << 53;
    if (end * step.value >= exact)
        return false;
    return times.appendSteps(int64_t(first * step.value), step.value, step.timescale, int64_t(end - first));
}

// The frames of a span played at its own speed, in whole units of one timescale: the same
// times the general loop below makes (each sample's time moved by the span's offset, the
// bounds compared exactly), without the rational arithmetic of several MediaTime sums and
// comparisons per frame, which took a third of a second on the main thread for a project of
// ten thousand clips. False, with nothing added, when a time does not fit that scale
// exactly; the general loop then runs.
bool CompositionRenderer::addUnscaledSpan(const SampleTable &table, size_t firstPosition, const Segment &segment,
                                          const MediaTime &sourceEnd, const TimeRange &target,
                                          FrameTimeList &times)
{
    using namespace compositionrenderer;
    if (table.count() == 0)
        return false;
    // A table of evenly spaced times gives each time without its sample being read.
    const std::optional<SampleTable::EvenTimes> &even = table.evenTimes();
    const auto timeAt = [&](size_t p) {
        return even ? even->at(p) : table.sample(table.decodeIndexAtPresentationPosition(p)).presentationTimeStamp;
    };
    const int32_t sampleScale = timeAt(firstPosition).timescale;
    const int64_t scale = sumScale({sampleScale, segment.sourceRange.start.timescale, segment.targetRange.start.timescale});
    if (scale == 0)
        return false;
    const std::optional<int64_t> sourceStart = exactlyIn(segment.sourceRange.start, scale);
    const std::optional<int64_t> end = exactlyIn(sourceEnd, scale);
    const std::optional<int64_t> spanStart = exactlyIn(segment.targetRange.start, scale);
    const std::optional<int64_t> from = exactlyIn(target.start, scale);
    const std::optional<int64_t> to = exactlyIn(target.end(), scale);
    if (!sourceStart || !end || !spanStart || !from || !to)
        return false;
    const int64_t factor = scale / sampleScale;
    constexpr int64_t limit = std::numeric_limits<int64_t>::max() / 4;
    const int64_t offset = *spanStart - *sourceStart;
    std::optional<int64_t> last; // the last time this span added, in the scale
    // Evenly spaced times in the scale are gathered here and added as one run: a span of a
    // camera's clip is one, added without a comparison of times per frame.
    struct Pending
    {
        int64_t first = 0, step = 1, count = 0;
    } run;
    const auto flush = [&] {
        if (run.count > 0)
            times.appendSteps(run.first, run.step, int32_t(scale), run.count);
        run = Pending();
    };
    // The sample at position p, of time v in the scale.
    const auto take = [&](size_t p, int64_t v) {
        int64_t t = v + offset;
        const bool clamped = t < *spanStart || (p == 0 && v > *sourceStart);
        if (clamped)
            t = *spanStart;
        if (t < *from || t >= *to)
            return;
        if (last ? t <= *last : !(times.empty() || (clamped ? segment.targetRange.start : MediaTime::make(t, int32_t(scale))) > times.back()))
            return;
        last = t;
        if (clamped) {
            // Kept in the span's own timescale, as the general loop keeps it.
            flush();
            times.append(segment.targetRange.start);
        } else if (run.count == 0) {
            run = {t, 1, 1};
        } else if (run.count == 1 || t - (run.first + (run.count - 1) * run.step) == run.step) {
            run.step = run.count == 1 ? t - run.first : run.step;
            ++run.count;
        } else {
            flush();
            run = {t, 1, 1};
        }
    };
    if (even && even->step > 0) {
        const __int128 lowest = __int128(even->first) * factor;
        const __int128 highest = (__int128(even->first) + __int128(table.count() - 1) * even->step) * factor;
        if (lowest >= -limit && highest <= limit) {
            addEvenSpan(*even, factor, firstPosition, table.count(),
                        {*end, __int128(*from) - offset, __int128(*to) - offset}, take, run);
            flush();
            return true;
        }
    }
    // Every sample's time must be exact in the scale too: checked before anything is added.
    // The scale is a multiple of the samples' own, so those of that timescale need only a
    // product (a 128-bit division for each of them took most of the list's time).
    std::vector<int64_t> sampleTimes;
    for (size_t p = firstPosition; p < table.count(); ++p) {
        const MediaTime pts = timeAt(p);
        int64_t v = 0;
        const bool multiplied = pts.timescale == sampleScale && pts.isNumeric()
            && !(pts.flags & MediaTime::HasBeenRounded) && !__builtin_mul_overflow(pts.value, factor, &v)
            && v <= limit && v >= -limit;
        if (!multiplied) {
            const std::optional<int64_t> exact = exactlyIn(pts, scale);
            if (!exact)
                return false;
            v = *exact;
        }
        if (v >= *end)
            break;
        sampleTimes.push_back(v);
    }
    for (size_t k = 0; k < sampleTimes.size(); ++k)
        take(firstPosition + k, sampleTimes[k]);
    flush();
    return true;
}

FrameTimeList CompositionRenderer::frameTimes(const Asset &asset, const VideoComposition &videoComposition,
                                              const TimeRange &range)
{
    FrameTimeList times;
    if (!range.isValid() || range.duration <= MediaTime::zero())
        return times;
    const MediaTime rangeEnd = range.end();
    const MediaTime step = videoComposition.frameDuration();
    const bool stepUsable = step.isNumeric() && step > MediaTime::zero();
    // Multiples of the frame duration inside [from, to).
    auto addSteps = [&](const MediaTime &from, const MediaTime &to) {
        if (!stepUsable)
            return;
        if (addWholeSteps(step, from, to, times))
            return;
        const double first = std::ceil(from.seconds() / step.seconds() - 1e-9);
        for (int64_t k = int64_t(std::max(0.0, first));; ++k) {
            const MediaTime t = MediaTime::multiplyByFloat64(step, double(k));
            if (!t.isNumeric() || t >= to || times.size() > 10'000'000)
                break;
            if (t >= from && (times.empty() || t > times.back()))
                times.append(t);
        }
    };

    AssetTrackRef timing;
    if (videoComposition.sourceTrackIDForFrameTiming() != kPersistentTrackID_Invalid)
        timing = asset.trackWithTrackID(videoComposition.sourceTrackIDForFrameTiming());
    if (!timing) {
        addSteps(range.start, rangeEnd);
        return times;
    }
    MediaTime covered = MediaTime::zero();
    for (const Segment &segment : segmentsOfTrack(timing)) {
        const TimeRange target = segment.targetRange.intersection(range);
        covered = segment.targetRange.end();
        if (!target.isValid() || target.duration <= MediaTime::zero())
            continue;
        std::shared_ptr<const SampleTable> table = segment.isEmpty() ? nullptr : segment.source->sampleTable();
        if (!table || table->isEmpty()) {
            addSteps(target.start, target.end());
            continue;
        }
        const int32_t scale = std::max(segment.targetRange.duration.timescale, 600);
        const MediaTime sourceEnd = segment.sourceRange.end();
        const size_t firstPosition = table->presentationPositionForTime(segment.sourceRange.start);
        if (!segment.isScaled() && addUnscaledSpan(*table, firstPosition, segment, sourceEnd, target, times))
            continue;
        for (size_t p = firstPosition; p < table->count(); ++p) {
            const SampleTable::Sample &s = table->sample(table->decodeIndexAtPresentationPosition(p));
            if (s.presentationTimeStamp >= sourceEnd)
                break;
            MediaTime t = segment.isScaled()
                ? MediaTime::makeWithSeconds(segment.targetSecondsAt(s.presentationTimeStamp.seconds()), scale)
                : s.presentationTimeStamp - segment.sourceRange.start + segment.targetRange.start;
            // The sample on screen when the span starts plays from the span's start, and so
            // does the stream's first sample when the span starts before it (a track whose
            // pictures begin a little after its start, see URLAsset).
            if (t < segment.targetRange.start || (p == 0 && s.presentationTimeStamp > segment.sourceRange.start))
                t = segment.targetRange.start;
            if (t >= target.start && t < target.end() && (times.empty() || t > times.back()))
                times.append(t);
        }
    }
    // Past the timing track's end, the frame duration carries on.
    if (covered < rangeEnd)
        addSteps(MediaTime::maximum(covered, range.start), rangeEnd);
    return times;
}

VideoCompositionInstructionRef CompositionRenderer::instructionAtTime(const VideoComposition &videoComposition,
                                                                      const MediaTime &t)
{
    VideoCompositionInstructionRef found;
    for (const VideoCompositionInstructionRef &instruction : videoComposition.instructions())
        if (instruction && instruction->timeRange().containsTime(t))
            found = instruction;
    return found;
}
