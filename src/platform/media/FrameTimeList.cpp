#include "platform/media/FrameTimeList.h"

#include <algorithm>
#include <cmath>

const FrameTimeList::Run &FrameTimeList::runOf(size_t index) const
{
    const auto it = std::upper_bound(m_runs.begin(), m_runs.end(), index,
                                     [](size_t i, const Run &run) { return i < run.first; });
    return *(it - 1);
}

MediaTime FrameTimeList::operator[](size_t index) const
{
    const Run &run = runOf(index);
    return run.at(index - run.first);
}

size_t FrameTimeList::firstAtOrAfter(const MediaTime &t) const
{
    // The first run that ends at or after t, then the first of its frames that is: the times
    // compare exactly, as the list of MediaTime values did.
    const auto run = std::partition_point(m_runs.begin(), m_runs.end(), [&](const Run &r) { return r.last() < t; });
    if (run == m_runs.end())
        return m_size;
    size_t lo = 0, hi = run->count - 1; // the answer lies in [lo, hi]
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (run->at(mid) < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return run->first + lo;
}

ptrdiff_t FrameTimeList::lastAtOrBeforeSeconds(double seconds) const
{
    if (m_runs.empty() || !std::isfinite(seconds))
        return -1;
    // The last run that starts at or before `seconds`, then its last frame that does.
    const auto after = std::partition_point(m_runs.begin(), m_runs.end(),
                                            [&](const Run &r) { return r.at(0).seconds() <= seconds; });
    if (after == m_runs.begin())
        return -1;
    const Run &run = *(after - 1);
    size_t lo = 0, hi = run.count - 1; // at(lo) is at or before; the answer lies in [lo, hi]
    while (lo < hi) {
        const size_t mid = lo + (hi - lo + 1) / 2;
        if (run.at(mid).seconds() <= seconds)
            lo = mid;
        else
            hi = mid - 1;
    }
    return ptrdiff_t(run.first + lo);
}

bool FrameTimeList::append(const MediaTime &t)
{
    if (!t.isNumeric() || (m_size > 0 && !(t > back())))
        return false;
    if (!m_runs.empty()) {
        Run &run = m_runs.back();
        if (run.timescale == t.timescale && run.flags == t.flags) {
            const int64_t last = run.value + int64_t(run.count - 1) * run.step;
            int64_t step = 0;
            if (!__builtin_sub_overflow(t.value, last, &step) && step > 0 && (run.count == 1 || step == run.step)) {
                run.step = step;
                ++run.count;
                ++m_size;
                return true;
            }
        }
    }
    m_runs.push_back({m_size, 1, t.value, 0, t.timescale, t.flags});
    ++m_size;
    return true;
}

bool FrameTimeList::appendSteps(int64_t value0, int64_t step, int32_t timescale, int64_t count)
{
    if (count <= 0)
        return count == 0;
    int64_t span = 0, lastValue = 0;
    if (step <= 0 || timescale <= 0 || __builtin_mul_overflow(count - 1, step, &span)
        || __builtin_add_overflow(value0, span, &lastValue))
        return false;
    const MediaTime first = MediaTime::make(value0, timescale);
    if (m_size > 0 && !(first > back()))
        return false;
    // The first time joins the run before it when it can; the rest follow in the same run
    // when they keep its step.
    if (!append(first))
        return false;
    Run &run = m_runs.back();
    if (count == 1)
        return true;
    if (run.count == 1 || run.step == step) {
        run.step = step;
        run.count += size_t(count - 1);
    } else {
        m_runs.push_back({m_size, size_t(count - 1), value0 + step, step, timescale, first.flags});
    }
    m_size += size_t(count - 1);
    return true;
}
