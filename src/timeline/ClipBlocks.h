#pragma once

#include <QList>

#include <utility>
#include <vector>

#include "composition/VideoImage.h"

// Where the clip blocks lie on the timeline: block i is w_i = W × p_i / D wide (p_i the
// clip's part in the composition, currentDuration / scaleFactor) and starts where the blocks
// before it end. Worked out once, by prefix sums, for a repaint or an event; finding the
// block at an x, or the blocks over a span, is a bisection. With D or W not above 0 there
// are no blocks.
class ClipBlocks
{
public:
    ClipBlocks() = default;
    ClipBlocks(const QList<VideoImageRef> &clips, double D, double W);

    qsizetype size() const { return qsizetype(m_x.size()); }
    double x(qsizetype i) const { return m_x[size_t(i)]; }
    double w(qsizetype i) const { return m_w[size_t(i)]; }
    // The composition seconds before block i (the sum of the parts before it).
    double startSeconds(qsizetype i) const { return m_start[size_t(i)]; }
    // The first block with x_i ≤ x ≤ x_i + w_i (the left one at a shared border); -1 when none.
    qsizetype indexAt(double x) const;
    // The first block and one past the last that meet [left, right].
    std::pair<qsizetype, qsizetype> between(double left, double right) const;

private:
    std::vector<double> m_x, m_w, m_start;
};
