/*
 * Lays the clips side by side in one pass and answers position queries by bisection over the
 * stored edges.
 */
#include "timeline/ClipBlocks.h"

#include <algorithm>
#include <cmath>

ClipBlocks::ClipBlocks(const QList<VideoImageRef> &clips, double D, double W)
{
    if (!(D > 0) || !(W > 0) || !std::isfinite(D) || !std::isfinite(W))
        return;
    m_x.reserve(size_t(clips.size()));
    m_w.reserve(size_t(clips.size()));
    m_start.reserve(size_t(clips.size()));
    double x = 0, seconds = 0;
    for (const VideoImageRef &clip : clips) {
        // A null clip or a non-finite length still gets a block, of width 0, so block indexes stay
        // equal to clip indexes. With W 600 and D 30, a part of 5 is 100 wide.
        const double part = clip ? clip->playingLength() : 0.0;
        const double w = std::isfinite(part) ? W * part / D : 0.0;
        m_x.push_back(x);
        m_w.push_back(w);
        m_start.push_back(seconds);
        x += w;
        seconds += std::isfinite(part) ? part : 0.0;
    }
}

std::pair<qsizetype, qsizetype> ClipBlocks::between(double left, double right) const
{
    // Blocks lie side by side in order, so their right edges rise with their index.
    qsizetype lo = 0, hi = size();
    while (lo < hi) {
        const qsizetype mid = (lo + hi) / 2;
        if (m_x[size_t(mid)] + m_w[size_t(mid)] < left)
            lo = mid + 1;
        else
            hi = mid;
    }
    // A block starting exactly at `right` still counts. When no block meets the span, both bounds
    // are equal.
    const auto end = qsizetype(std::upper_bound(m_x.begin(), m_x.end(), right) - m_x.begin());
    return {lo, std::max(lo, end)};
}

qsizetype ClipBlocks::indexAt(double x) const
{
    // At a shared border this yields both neighbours, and the loop returns the left one.
    const auto [first, end] = between(x, x);
    for (qsizetype i = first; i < end; ++i) {
        if (m_x[size_t(i)] <= x && x <= m_x[size_t(i)] + m_w[size_t(i)])
            return i;
    }
    return -1;
}
