#pragma once

#include <cstddef>
#include <vector>

namespace colortone {

// x ↦ sign(x)·|x|^power, the gamma adjustment, tabulated over [0, 1] (where working-space
// values almost always lie) so that evaluating it per pixel is a lookup and a linear step
// instead of a call to pow. Linear interpolation between 4096 steps stays within 1e-4 of the
// exact power wherever the table is used: near 0, where the curve bends too sharply for
// that (powers below 2), and outside [0, 1] the power is computed exactly. A power so large
// that the curve bends too sharply near 1 is always computed exactly.
class GammaTable {
public:
    explicit GammaTable(float power);

    float operator()(float x) const
    {
        if (inTable(x))
            return lookup(x);
        return exact(x);
    }
    // The same over a run of values, in place.
    void apply(float *values, int count) const;

    float power() const { return m_power; }
    // The smallest x looked up in the table (above 1: the table is not used).
    float tableStart() const { return m_low; }

private:
    static constexpr int kSteps = 4096;
    bool inTable(float x) const { return (x >= m_low && x <= 1.0f) || (x == 0.0f && m_zeroIsZero); }
    float lookup(float x) const
    {
        const float f = x * float(kSteps);
        const int i = int(f < float(kSteps - 1) ? f : float(kSteps - 1));
        const float t = f - float(i);
        return m_table[size_t(i)] + (m_table[size_t(i) + 1] - m_table[size_t(i)]) * t;
    }
    float exact(float x) const;

    float m_power;
    float m_low = 2.0f;
    bool m_zeroIsZero = false;
    std::vector<float> m_table;
};

} // namespace colortone
