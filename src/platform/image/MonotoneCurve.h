#pragma once

#include <algorithm>
#include <utility>
#include <vector>

namespace colortone {

// A monotone cubic (Fritsch–Carlson) through points, flat beyond the first and last x,
// tabulated so that evaluating it per pixel is a lookup and a linear step. Points with the
// same x as an earlier one are dropped (no zero-width intervals); non-finite ones too.
class MonotoneCurve {
public:
    explicit MonotoneCurve(std::vector<std::pair<double, double>> points);
    float operator()(float x) const
    {
        if (!(x > m_x0))
            return m_yFirst;
        if (!(x < m_x1))
            return m_yLast;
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
    std::vector<double> m_xs, m_ys, m_tangents;
    std::vector<float> m_table;
    // Each step's start and rise side by side (m_table[i], m_table[i + 1] − m_table[i]), for
    // the vector lookup to fetch as one element.
    std::vector<float> m_steps;
    float m_x0 = 0, m_x1 = 1, m_scale = 1, m_yFirst = 0, m_yLast = 1;
    bool m_identity = false;
};

} // namespace colortone
