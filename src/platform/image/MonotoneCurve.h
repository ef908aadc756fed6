#pragma once

#include <algorithm>
#include <utility>
#include <vector>

namespace colortone {

// A monotone cubic (Fritsch–Carlson) through points, flat beyond the first and last x.
// Per pixel, a curve of up to kMaxPieces intervals (a tone curve's five points, a look's
// few) is its cubic evaluated in the interval's own polynomial, whose coefficients a vector
// register holds for all intervals at once; a longer one is tabulated, a lookup and a linear
// step, where gathering the table's entries costs several times the polynomial. Points with
// the same x as an earlier one are dropped (no zero-width intervals); non-finite ones too.
class MonotoneCurve {
public:
    // As many intervals as one vector register has lanes for their coefficients.
    static constexpr int kMaxPieces = 16;
    // The finest grid of evenly spaced points the vector form finds intervals on directly:
    // 2^−15.
    static constexpr int kMaxGridShift = 15;

    explicit MonotoneCurve(std::vector<std::pair<double, double>> points);
    float operator()(float x) const
    {
        if (!(x > m_x0))
            return m_yFirst;
        if (!(x < m_x1))
            return m_yLast;
        if (m_pieces > 0)
            return piece(x);
        const float f = (x - m_x0) * m_scale;
        const int i = std::min(int(f), kSteps - 1);
        const float t = f - float(i);
        return m_table[size_t(i)] + (m_table[size_t(i) + 1] - m_table[size_t(i)]) * t;
    }
    // The same over a run of values, in place; without branches, so it becomes vector code.
    void apply(float *values, int count) const;
    // The same over the three planes of a span, each value as apply() gives it.
    void apply(float *red, float *green, float *blue, int count) const;
    // Exact evaluation, for building the table and for tests.
    double evaluate(double x) const;
    bool isIdentity() const { return m_identity; }
    // Whether this process evaluates the polynomials with fused multiply-adds: where the
    // sixteen-wide forms run (every processor with them has the instruction), chosen once
    // per process, so a value gets the same bits whichever form meets it.
    static bool fusedPieces()
    {
        static const bool fused = processorFusesPieces();
        return fused;
    }

private:
    static constexpr int kSteps = 4096;

    // x inside (x0, x1): its interval k (the number of inner points at or below it), then
    // c0 + u (c1 + u (c2 + u c3)) with u = x − x_k; the vector forms do these same steps.
    // Each product and the sum after it are rounded once (fused) in a process whose vector
    // forms fuse them (see fusedPieces()), twice otherwise.
    float piece(float x) const
    {
        int k = 0;
        for (int i = 1; i < m_pieces; ++i)
            k += x >= m_pieceX[i] ? 1 : 0;
        const float u = x - m_pieceX[k];
        if (fusedPieces())
            return fusedPiece(k, u);
        return m_c0[k] + u * (m_c1[k] + u * (m_c2[k] + u * m_c3[k]));
    }
    float fusedPiece(int k, float u) const;
    static bool processorFusesPieces();

    std::vector<double> m_xs, m_ys, m_tangents;
    std::vector<float> m_table;
    // Each step's start and rise side by side (m_table[i], m_table[i + 1] − m_table[i]), for
    // the vector lookup to fetch as one element.
    std::vector<float> m_steps;
    float m_x0 = 0, m_x1 = 1, m_scale = 1, m_yFirst = 0, m_yLast = 1;
    bool m_identity = false;
    // The intervals' starts and polynomials, when there are at most kMaxPieces (else 0). The
    // lane after the last interval is a flat piece at x1 giving yLast.
    int m_pieces = 0;
    // The vector form may clamp x into [x0, x1] and take the ends from the polynomials (the
    // first interval at x0, the flat piece at x1): checked to give yFirst and yLast to the bit.
    bool m_clampedEnds = false;
    // M when the intervals start at +0 and every 2^−M after it (evenly spaced points, as a
    // tone curve's): x's interval is then ⌊x × 2^M⌋ and its offset in it x's bits below
    // 2^−M, both exactly; otherwise −1, and the interval is counted by comparisons.
    int m_gridShift = -1;
    alignas(64) float m_pieceX[kMaxPieces] = {}, m_c0[kMaxPieces] = {}, m_c1[kMaxPieces] = {}, m_c2[kMaxPieces] = {},
                      m_c3[kMaxPieces] = {};
};

} // namespace colortone
