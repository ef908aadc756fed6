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
    // Exact evaluation, for building the table and for tests.
    double evaluate(double x) const;
    bool isIdentity() const { return m_identity; }

private:
    static constexpr int kSteps = 4096;

    // x inside (x0, x1): its interval k (the number of inner points at or below it), then
    // c0 + u (c1 + u (c2 + u c3)) with u = x − x_k; the vector forms do these same steps.
    float piece(float x) const
    {
        int k = 0;
        for (int i = 1; i < m_pieces; ++i)
            k += x >= m_pieceX[i] ? 1 : 0;
        const float u = x - m_pieceX[k];
        return m_c0[k] + u * (m_c1[k] + u * (m_c2[k] + u * m_c3[k]));
    }

    std::vector<double> m_xs, m_ys, m_tangents;
    std::vector<float> m_table;
    // Each step's start and rise side by side (m_table[i], m_table[i + 1] − m_table[i]), for
    // the vector lookup to fetch as one element.
    std::vector<float> m_steps;
    float m_x0 = 0, m_x1 = 1, m_scale = 1, m_yFirst = 0, m_yLast = 1;
    bool m_identity = false;
    // The intervals' starts and polynomials, when there are at most kMaxPieces (else 0).
    int m_pieces = 0;
    alignas(64) float m_pieceX[kMaxPieces] = {}, m_c0[kMaxPieces] = {}, m_c1[kMaxPieces] = {}, m_c2[kMaxPieces] = {},
                      m_c3[kMaxPieces] = {};
};

} // namespace colortone
