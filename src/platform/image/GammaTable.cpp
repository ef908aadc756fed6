#include "platform/image/GammaTable.h"

#include "platform/image/KernelMath.h"

#include <algorithm>
#include <cmath>

namespace colortone {

namespace {

// Largest error allowed from interpolating between table steps (bounded by step²/8 times
// the curve's largest second derivative over the step).
constexpr double kTolerance = 1e-4;

// The table pass for values already known to lie in the table's range.
OMBREL_VECTOR_CLONES void interpolate(const float *__restrict table, int steps, float *__restrict v, int n)
{
    for (int i = 0; i < n; ++i) {
        const float f = v[i] * float(steps);
        const int k = int(std::min(f, float(steps - 1)));
        const float t = f - float(k);
        v[i] = table[k] + (table[k + 1] - table[k]) * t;
    }
}

// How many values of the run fall outside [low, 1] (NaN counting as outside), zeros being
// inside when `zeroInside`.
OMBREL_VECTOR_CLONES int countOutside(const float *__restrict v, int n, float low, bool zeroInside)
{
    int outside = 0;
    for (int i = 0; i < n; ++i) {
        const float x = v[i];
        const bool inside = (x >= low && x <= 1.0f) || (zeroInside && x == 0.0f);
        outside += inside ? 0 : 1;
    }
    return outside;
}

} // namespace

GammaTable::GammaTable(float power) : m_power(power)
{
    if (!std::isfinite(power))
        return; // every value computed exactly
    const double p = power;
    const double h = 1.0 / kSteps;
    // |f''| = |p(p − 1)|·x^(p − 2): falling with x for p < 2, so the table starts at the first
    // step from where the bound holds; rising for p > 2, so it holds everywhere or nowhere.
    const double k = std::fabs(p * (p - 1));
    double low = 0;
    if (k > 0) {
        const double bound = 8 * kTolerance / (h * h * k);
        if (p < 2) {
            const double x = std::pow(bound, 1 / (p - 2));
            low = std::ceil(x / h) * h;
            // Below the table's first step the power may be infinite (negative powers).
            low = std::max(low, p < 0 ? h : 0.0);
        } else if (bound < 1) {
            return;
        }
    }
    if (!(low <= 1))
        return;
    m_low = float(low);
    m_zeroIsZero = p > 0;
    m_table.resize(size_t(kSteps) + 1);
    for (int i = 0; i <= kSteps; ++i)
        m_table[size_t(i)] = float(std::pow(double(i) * h, p));
    if (m_low == 0 && p <= 0)
        m_low = float(h); // 0^p is 1 or infinite there: computed exactly
}

float GammaTable::exact(float x) const
{
    // Negative components (out-of-gamut values) keep their sign.
    return std::copysign(std::pow(std::fabs(x), m_power), x);
}

void GammaTable::apply(float *values, int count) const
{
    if (m_table.empty()) {
        for (int i = 0; i < count; ++i)
            values[i] = exact(values[i]);
        return;
    }
    if (countOutside(values, count, m_low, m_zeroIsZero) == 0) {
        interpolate(m_table.data(), kSteps, values, count);
        return;
    }
    for (int i = 0; i < count; ++i)
        values[i] = (*this)(values[i]);
}

} // namespace colortone
