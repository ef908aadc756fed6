#pragma once

#include "platform/media/MediaTime.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The frame times a render shows, strictly increasing, held as runs of evenly spaced times
// (a first time and a step in one timescale) rather than one time per frame. A composition's
// frames come in such runs, one or a few per span (a file's own frame rate, the frame
// duration through a gap): a project of ten thousand clips lists about a million frames in
// some ten thousand runs, where the times themselves took some 16 MB per million, most of the
// cost of making them page faults on the main thread, and a project of a hundred thousand
// offline clips nine million. A frame's time is worked out from its run on demand; a time's
// frame by a binary search over the runs.
class FrameTimeList
{
public:
    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // The time of frame `index` (< size()); back() that of the last (the list not empty).
    MediaTime operator[](size_t index) const;
    MediaTime back() const { return m_runs.back().last(); }

    // The first frame whose time is at or after `t`; size() when none is.
    size_t firstAtOrAfter(const MediaTime &t) const;
    // The last frame whose time in seconds is at or before `seconds`; -1 when none is (or
    // `seconds` is not a number). Seconds as MediaTime::seconds() gives them, so that a
    // lookup by a clock's seconds agrees with a list of those seconds.
    ptrdiff_t lastAtOrBeforeSeconds(double seconds) const;

    // Appends `t`, which must be later than back(); it extends the last run when it is that
    // run's next step (same timescale and flags), and starts a new one otherwise. False, with
    // nothing added, when `t` is not a number or not later than back().
    bool append(const MediaTime &t);
    // Appends `count` times value0 + k * step (k from 0), in `timescale`, in one run; the
    // first must be later than back() and the step positive. False, with nothing added,
    // otherwise.
    bool appendSteps(int64_t value0, int64_t step, int32_t timescale, int64_t count);

    // The runs held (what the list costs in memory, for the benches).
    size_t runCount() const { return m_runs.size(); }

private:
    struct Run
    {
        size_t first = 0;   // index of the run's first frame in the list
        size_t count = 0;
        int64_t value = 0;  // the first frame's value
        int64_t step = 0;   // between frames, in the same timescale (0 while count is 1)
        int32_t timescale = 0;
        uint32_t flags = 0;
        MediaTime at(size_t k) const { return {value + int64_t(k) * step, timescale, flags}; }
        MediaTime last() const { return at(count - 1); }
    };
    // The run holding frame `index`.
    const Run &runOf(size_t index) const;

    std::vector<Run> m_runs;
    size_t m_size = 0;
};
