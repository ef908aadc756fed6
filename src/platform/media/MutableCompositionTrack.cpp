/*
 * Edits one track as a list of segments, clips or gaps, laid end to end from time 0. Each edit
 * checks its input, cuts segments at the edges of the range so that whole segments can be moved,
 * dropped or retimed, then normalizes the list. Insertion first builds its pieces relative to time
 * 0, from another composition track's segments or from a plain source track, and place then moves
 * them into position. The helpers rely on the list being sorted and without holes, so an edit has
 * to leave it that way.
 */
#include "platform/media/MutableCompositionTrack.h"

#include <algorithm>
#include <cmath>

namespace {

using Segments = std::vector<CompositionTrackSegment>;

// Infinite and indefinite times are valid but not numeric, so this keeps them out of the boundary
// arithmetic.
bool isNumericRange(const TimeRange &range)
{
    return range.start.isNumeric() && range.duration.isNumeric();
}

// The last segment alone gives the end because the list is sorted and has no holes. An empty track
// ends at zero.
MediaTime endOf(const Segments &segments)
{
    return segments.empty() ? MediaTime::zero() : segments.back().timeMapping().target.end();
}

// Takes the largest timescale, not a common multiple: 600 and 44100 give 44100. Results in it may
// therefore still need rounding. Non-numeric times are skipped, and 1 is the floor.
int32_t finestTimescale(std::initializer_list<MediaTime> times)
{
    int32_t scale = 1;
    for (const MediaTime &t : times) {
        if (t.isNumeric())
            scale = std::max(scale, t.timescale);
    }
    return scale;
}

// offset · numerator / denominator in `timescale` ticks, rounded half away from zero.
// Exact in 128-bit integers for every realistic time; long double beyond that.
MediaTime scaleOffset(const MediaTime &offset, const MediaTime &numerator, const MediaTime &denominator,
                      int32_t timescale)
{
    if (!offset.isNumeric() || !numerator.isNumeric() || !denominator.isNumeric() || denominator.value == 0
        || timescale <= 0)
        return MediaTime::invalid();
    // Each time is a fraction, so dividing by the denominator moves its timescale to the top and
    // its value to the bottom. An offset of 10/30 s times 1 s / 2 s in 600ths gives 6000 / 60 =
    // 100 ticks, which is 1/6 s.
    __int128 num = offset.value;
    __int128 den = offset.timescale;
    bool overflow = __builtin_mul_overflow(num, __int128(numerator.value), &num)
        || __builtin_mul_overflow(num, __int128(denominator.timescale), &num)
        || __builtin_mul_overflow(num, __int128(timescale), &num)
        || __builtin_mul_overflow(den, __int128(numerator.timescale), &den)
        || __builtin_mul_overflow(den, __int128(denominator.value), &den);
    if (!overflow) {
        // The rounding test below compares against den, so the sign is moved to num first.
        if (den < 0) {
            num = -num;
            den = -den;
        }
        __int128 quotient = num / den;
        const __int128 remainder = num % den;
        const __int128 twice = remainder < 0 ? -2 * remainder : 2 * remainder;
        // Integer division truncates toward zero, so half or more of den left over moves the
        // quotient one step outward: -7/2 gives -3 with remainder -1, then -4. The sign comes from
        // num because the quotient may be 0, as for -1/2.
        if (twice >= den)
            quotient += num < 0 ? -1 : 1;
        if (quotient > INT64_MAX || quotient < INT64_MIN)
            return MediaTime::invalid();
        return MediaTime::make(int64_t(quotient), timescale);
    }
    // The bound of 9.0e18 lies below the int64 limit of about 9.22e18, so llround cannot overflow.
    // Larger or non-finite results become invalid, and callers must check for that.
    const long double ticks = (long double)offset.seconds() * numerator.seconds() / denominator.seconds() * timescale;
    if (!std::isfinite(double(ticks)) || std::fabs(double(ticks)) > 9.0e18)
        return MediaTime::invalid();
    return MediaTime::make(std::llround(double(ticks)), timescale);
}

// The source time playing at target time `t` inside `segment`.
MediaTime sourceTimeAt(const CompositionTrackSegment &segment, const MediaTime &t)
{
    const TimeMapping &m = segment.timeMapping();
    const MediaTime offset = MediaTime::subtract(t, m.target.start);
    // At normal speed the offset carries over directly, which avoids the rounding of the scaled
    // path.
    if (m.source.duration == m.target.duration)
        return MediaTime::add(m.source.start, offset);
    // A 4 s source played in a 2 s target, asked at 1 s into the target, gives 1 · 4 / 2 = 2 s
    // into the source.
    const int32_t scale = finestTimescale({m.source.start, m.source.duration, m.target.duration, offset});
    const MediaTime scaled = scaleOffset(offset, m.source.duration, m.target.duration, scale);
    // If the offset cannot be scaled, the answer falls back to the end of the source range.
    if (!scaled.isNumeric())
        return MediaTime::add(m.source.start, m.source.duration);
    const MediaTime result = MediaTime::add(m.source.start, scaled);
    // Rounding to a tick could step past an edge of the source range. Clamping keeps both halves
    // of a cut from getting a negative source duration.
    return MediaTime::minimum(MediaTime::maximum(result, m.source.start), m.source.end());
}

// Cuts the segment that strictly contains `t` in two, so that `t` becomes a boundary.
void splitAt(Segments &segments, const MediaTime &t)
{
    // Both comparisons are strict, so a time on a boundary or outside the track changes nothing
    // and callers can split without checking first. At most one segment can contain the time,
    // hence the return after the first cut.
    for (size_t i = 0; i < segments.size(); ++i) {
        const TimeMapping m = segments[i].timeMapping();
        const MediaTime start = m.target.start;
        const MediaTime end = m.target.end();
        if (!(start < t && t < end))
            continue;
        // Both halves start as full copies, so whatever the segment holds besides its time mapping
        // is carried into each of them.
        CompositionTrackSegment left = segments[i];
        CompositionTrackSegment right = segments[i];
        TimeMapping leftMapping = m;
        TimeMapping rightMapping = m;
        leftMapping.target = TimeRange::fromTimeToTime(start, t);
        rightMapping.target = TimeRange::fromTimeToTime(t, end);
        // A clip must be cut in its source at the matching moment, or the right half would start
        // playing from the wrong place. A gap plays nothing, so only its target is divided.
        if (!segments[i].isEmpty()) {
            const MediaTime cut = sourceTimeAt(segments[i], t);
            leftMapping.source = TimeRange::fromTimeToTime(m.source.start, cut);
            rightMapping.source = TimeRange::fromTimeToTime(cut, m.source.end());
        }
        left.setTimeMapping(leftMapping);
        right.setTimeMapping(rightMapping);
        segments[i] = left;
        segments.insert(segments.begin() + ptrdiff_t(i) + 1, right);
        return;
    }
}

// Moves only the target side; the source range stays, so the same content plays at another time.
void shift(CompositionTrackSegment &segment, const MediaTime &by)
{
    TimeMapping m = segment.timeMapping();
    m.target.start = MediaTime::add(m.target.start, by);
    segment.setTimeMapping(m);
}

// Drops zero-length pieces and joins neighbouring gaps.
// Drops empty-length segments and merges neighbouring gaps from `first` on; the segments
// before `first` are already in that form (every edit leaves the whole list in it).
void normalizeFrom(Segments &segments, size_t first)
{
    // kept is the write position of an in-place compaction, and everything before it is final.
    // Zero-length segments are skipped first, so gaps of 2 s and 3 s with a zero-length clip
    // between them still merge into one of 5 s.
    size_t kept = first;
    for (size_t i = first; i < segments.size(); ++i) {
        if (!(segments[i].timeMapping().target.duration > MediaTime::zero()))
            continue;
        // The neighbour looked at may lie before first, which lets a new gap join the last segment
        // that was already in order.
        if (segments[i].isEmpty() && kept > 0 && segments[kept - 1].isEmpty()) {
            TimeMapping m = segments[kept - 1].timeMapping();
            m.target.duration = MediaTime::add(m.target.duration, segments[i].timeMapping().target.duration);
            segments[kept - 1].setTimeMapping(m);
            continue;
        }
        // Avoids moving a segment onto itself while nothing has been dropped yet.
        if (kept != i)
            segments[kept] = std::move(segments[i]);
        ++kept;
    }
    segments.erase(segments.begin() + ptrdiff_t(kept), segments.end());
}

void normalize(Segments &segments)
{
    normalizeFrom(segments, 0);
}

// Puts `pieces` (targets relative to time 0) at `at`, moving what lies at and after it.
void place(Segments &segments, Segments pieces, const MediaTime &at)
{
    // The pieces must follow one another without holes from 0, because their summed durations
    // decide how far later content moves.
    const MediaTime end = endOf(segments);
    MediaTime length = MediaTime::zero();
    for (const CompositionTrackSegment &piece : pieces)
        length = MediaTime::add(length, piece.timeMapping().target.duration);
    for (CompositionTrackSegment &piece : pieces)
        shift(piece, at);

    if (at >= end) {
        // Appending: only the old last segment and what follows it can need merging, so a
        // track built clip by clip costs the same per clip however long it grows.
        const size_t junction = segments.empty() ? 0 : segments.size() - 1;
        // Inserting past the end needs a filler to keep the list without holes: on a track ending
        // at 5 s, an insertion at 8 s first gets a gap from 5 to 8 s.
        if (at > end)
            segments.push_back(CompositionTrackSegment::compositionTrackSegmentWithTimeRange(
                TimeRange::fromTimeToTime(end, at)));
        segments.insert(segments.end(), pieces.begin(), pieces.end());
        normalizeFrom(segments, junction);
        return;
    }
    // Once split, no segment straddles the insertion point. Putting 3 s at 4 s into a 0 to 10 s
    // clip leaves 0 to 4, places the new piece at 4 to 7 and moves the rest to 7 to 13. The search
    // has to follow the split, which can reallocate the vector and invalidate iterators.
    splitAt(segments, at);
    auto firstAfter = std::find_if(segments.begin(), segments.end(), [&](const CompositionTrackSegment &s) {
        return s.timeMapping().target.start >= at;
    });
    // Later segments move before the pieces go in, while firstAfter is still valid and the loop
    // cannot shift the new pieces too.
    for (auto it = firstAfter; it != segments.end(); ++it)
        shift(*it, length);
    segments.insert(firstAfter, pieces.begin(), pieces.end());
    normalize(segments);
}

// The part of `segments` inside [from, to), moved to start at 0; the part of the range
// they do not cover comes back as gaps.
Segments slice(Segments segments, const MediaTime &from, const MediaTime &to)
{
    // The list is taken by value, so the cuts below do not reach the caller's segments. For 4 to
    // 10 s of a track ending at 8 s, the content comes back at 0 to 4 and a gap fills 4 to 6, so
    // the result spans the full 6 s asked for.
    const MediaTime end = endOf(segments);
    Segments result;
    // A range from -2 to 3 s starts with a 2 s gap. Taking the smaller of to and 0 limits the gap
    // to the range when it ends before 0.
    if (from < MediaTime::zero())
        result.push_back(CompositionTrackSegment::compositionTrackSegmentWithTimeRange(
            TimeRange::fromTimeToTime(MediaTime::zero(), MediaTime::subtract(MediaTime::minimum(to, MediaTime::zero()), from))));
    const MediaTime coveredFrom = MediaTime::maximum(from, MediaTime::zero());
    const MediaTime coveredTo = MediaTime::minimum(to, end);
    if (coveredFrom < coveredTo) {
        splitAt(segments, coveredFrom);
        splitAt(segments, coveredTo);
        const MediaTime back = MediaTime::subtract(MediaTime::zero(), from);
        for (const CompositionTrackSegment &segment : segments) {
            const TimeRange target = segment.timeMapping().target;
            // After the two splits each segment lies wholly inside or wholly outside the covered
            // part, so this test cannot lose a partial one.
            if (target.start >= coveredFrom && target.end() <= coveredTo) {
                CompositionTrackSegment moved = segment;
                shift(moved, back);
                result.push_back(moved);
            }
        }
    }
    const MediaTime tailFrom = MediaTime::maximum(end, from);
    if (tailFrom < to)
        result.push_back(CompositionTrackSegment::compositionTrackSegmentWithTimeRange(
            TimeRange::fromTimeToTime(MediaTime::subtract(tailFrom, from), MediaTime::subtract(to, from))));
    return result;
}

// Returns false in every case, so a caller can set the message and leave in one statement. A null
// error pointer drops the message.
bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

} // namespace

bool MutableCompositionTrack::insertTimeRange(const TimeRange &timeRange, const std::shared_ptr<const AssetTrack> &ofTrack,
                                              const MediaTime &atTime, QString *error)
{
    if (!isNumericRange(timeRange) || !(timeRange.duration > MediaTime::zero()))
        return fail(error, QStringLiteral("The time range to insert is empty or invalid."));
    if (!atTime.isNumeric() || atTime < MediaTime::zero())
        return fail(error, QStringLiteral("The insertion time is invalid."));
    if (!ofTrack)
        return fail(error, QStringLiteral("There is no source track to insert from."));
    if (ofTrack->mediaType() != m_mediaType)
        return fail(error, QStringLiteral("The source track holds another media type."));

    const MediaTime from = timeRange.start;
    const MediaTime to = timeRange.end();
    Segments pieces;
    // A composition track is flattened: its segments are copied, gaps and speed changes included,
    // so the new pieces refer to what those segments refer to and not to the composition track.
    if (const auto *composed = dynamic_cast<const CompositionTrack *>(ofTrack.get())) {
        // Taken before any change, so a track may insert from itself.
        const Segments source = composed->segments();
        // A range that only touches the source at an edge is refused: for a source ending at 4 s,
        // one starting at 4 s has nothing to give.
        if (!(from < endOf(source) && to > MediaTime::zero()))
            return fail(error, QStringLiteral("The time range lies outside the source track."));
        pieces = slice(source, from, to);
    } else {
        const TimeRange available = ofTrack->timeRange();
        if (!isNumericRange(available))
            return fail(error, QStringLiteral("The source track has no usable time range."));
        // Asking for 3 to 8 s of a track available from 0 to 5 s gives a clip of source 3 to 5 at
        // target 0 to 2, then a gap from 2 to 5. The gaps make the pieces add up to the requested
        // 5 s, so later content moves by the full length.
        const MediaTime coveredFrom = MediaTime::maximum(from, available.start);
        const MediaTime coveredTo = MediaTime::minimum(to, available.end());
        if (!(coveredFrom < coveredTo))
            return fail(error, QStringLiteral("The time range lies outside the source track."));
        if (from < coveredFrom)
            pieces.push_back(CompositionTrackSegment::compositionTrackSegmentWithTimeRange(
                TimeRange::fromTimeToTime(MediaTime::zero(), MediaTime::subtract(coveredFrom, from))));
        const TimeRange covered = TimeRange::fromTimeToTime(coveredFrom, coveredTo);
        pieces.push_back(CompositionTrackSegment::compositionTrackSegmentWithTrack(
            ofTrack, covered, TimeRange::make(MediaTime::subtract(coveredFrom, from), covered.duration)));
        if (coveredTo < to)
            pieces.push_back(CompositionTrackSegment::compositionTrackSegmentWithTimeRange(
                TimeRange::fromTimeToTime(MediaTime::subtract(coveredTo, from), MediaTime::subtract(to, from))));
    }
    // The first change to the track comes after all checks, so a refused insert leaves it
    // untouched.
    place(m_segments, std::move(pieces), atTime);
    if (error)
        error->clear();
    return true;
}

void MutableCompositionTrack::insertEmptyTimeRange(const TimeRange &timeRange)
{
    // There is no error to report here, so unusable ranges are ignored without a sign.
    if (!isNumericRange(timeRange) || !(timeRange.duration > MediaTime::zero()) || timeRange.start < MediaTime::zero())
        return;
    // The gap is built at 0 because place adds the start time itself. A start past the end of the
    // track lengthens it up to the end of the new gap.
    place(m_segments,
          {CompositionTrackSegment::compositionTrackSegmentWithTimeRange(TimeRange::make(MediaTime::zero(), timeRange.duration))},
          timeRange.start);
}

void MutableCompositionTrack::removeTimeRange(const TimeRange &timeRange)
{
    if (!isNumericRange(timeRange) || !(timeRange.duration > MediaTime::zero()))
        return;
    // Clamping to the track means a range reaching past either end removes only what exists, and a
    // range wholly outside does nothing.
    const MediaTime from = MediaTime::maximum(timeRange.start, MediaTime::zero());
    const MediaTime to = MediaTime::minimum(timeRange.end(), endOf(m_segments));
    if (!(from < to))
        return;
    splitAt(m_segments, from);
    splitAt(m_segments, to);
    // Negative by design: removing 2 to 5 s gives -3 s, so a segment at 5 to 10 s moves to 2 to 7
    // s.
    const MediaTime back = MediaTime::subtract(from, to);
    Segments kept;
    kept.reserve(m_segments.size());
    for (CompositionTrackSegment &segment : m_segments) {
        const TimeRange target = segment.timeMapping().target;
        if (target.start >= from && target.end() <= to)
            continue;
        if (target.start >= to)
            shift(segment, back);
        kept.push_back(segment);
    }
    m_segments = std::move(kept);
    // Gaps on the two sides of the removed range may now touch and have to be joined.
    normalize(m_segments);
}

void MutableCompositionTrack::scaleTimeRange(const TimeRange &timeRange, const MediaTime &duration)
{
    if (!isNumericRange(timeRange) || !(timeRange.duration > MediaTime::zero()) || timeRange.start < MediaTime::zero()
        || !duration.isNumeric() || !(duration > MediaTime::zero()))
        return;
    const MediaTime from = timeRange.start;
    const MediaTime to = timeRange.end();
    // Only the start has to lie inside the track. When the range runs past the end, the content it
    // does cover is still scaled by the ratio for the whole range.
    if (!(from < endOf(m_segments)))
        return;
    splitAt(m_segments, from);
    splitAt(m_segments, to);
    // Negative when the range shrinks. Scaling 2 to 6 s down to 2 s gives a growth of -2 s: the
    // boundary at 4 s goes to 2 + 2 · 2 / 4 = 3 s, the one at 6 s to 4 s and one at 9 s to 7 s.
    const MediaTime growth = MediaTime::subtract(duration, timeRange.duration);
    // Boundaries inside the range move proportionally, those after it by the growth.
    auto map = [&](const MediaTime &b) {
        if (b <= from)
            return b;
        if (b >= to)
            return MediaTime::add(b, growth);
        const MediaTime offset = MediaTime::subtract(b, from);
        const int32_t scale = finestTimescale({offset, duration, timeRange.duration});
        const MediaTime moved = scaleOffset(offset, duration, timeRange.duration, scale);
        return moved.isNumeric() ? MediaTime::add(from, moved) : MediaTime::add(b, growth);
    };
    // Adjoining segments share a boundary and map treats equal times alike, so rounding cannot
    // open a hole or cause an overlap. Source ranges are left alone, which is what changes the
    // playback speed.
    for (CompositionTrackSegment &segment : m_segments) {
        TimeMapping m = segment.timeMapping();
        const MediaTime start = map(m.target.start);
        const MediaTime end = map(m.target.end());
        m.target = TimeRange::fromTimeToTime(start, end);
        segment.setTimeMapping(m);
    }
    // Strong shrinking can round both ends of a short segment to the same tick; such zero-length
    // pieces are dropped here.
    normalize(m_segments);
}
