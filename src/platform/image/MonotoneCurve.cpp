#include "platform/image/MonotoneCurve.h"

#include "platform/image/KernelMath.h"

#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#define OMBREL_CURVE_AVX2 1
#endif

namespace colortone {

MonotoneCurve::MonotoneCurve(std::vector<std::pair<double, double>> points)
{
    std::erase_if(points, [](const auto &p) { return !std::isfinite(p.first) || !std::isfinite(p.second); });
    if (points.empty()) {
        m_identity = true;
        m_xs = {0, 1}, m_ys = {0, 1};
    } else {
        std::stable_sort(points.begin(), points.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &p : points) {
            if (!m_xs.empty() && p.first <= m_xs.back())
                continue;
            m_xs.push_back(p.first);
            m_ys.push_back(p.second);
        }
    }
    const size_t n = m_xs.size();
    m_identity = true;
    for (size_t i = 0; i < n; ++i)
        m_identity = m_identity && m_xs[i] == m_ys[i];
    m_identity = m_identity && n >= 2;
    // Fritsch–Carlson tangents: secant slopes averaged, zeroed at extrema and limited so the
    // curve never overshoots its points.
    m_tangents.assign(n, 0.0);
    if (n >= 2) {
        std::vector<double> d(n - 1);
        for (size_t i = 0; i + 1 < n; ++i)
            d[i] = (m_ys[i + 1] - m_ys[i]) / (m_xs[i + 1] - m_xs[i]);
        m_tangents[0] = d[0];
        m_tangents[n - 1] = d[n - 2];
        for (size_t i = 1; i + 1 < n; ++i)
            m_tangents[i] = d[i - 1] * d[i] <= 0 ? 0.0 : (d[i - 1] + d[i]) / 2;
        for (size_t i = 0; i + 1 < n; ++i) {
            if (d[i] == 0) {
                m_tangents[i] = m_tangents[i + 1] = 0;
                continue;
            }
            const double a = m_tangents[i] / d[i], b = m_tangents[i + 1] / d[i];
            const double s = a * a + b * b;
            if (s > 9) {
                const double t = 3 / std::sqrt(s);
                m_tangents[i] = t * a * d[i];
                m_tangents[i + 1] = t * b * d[i];
            }
        }
    }
    m_x0 = float(m_xs.front());
    m_x1 = float(m_xs.back());
    m_yFirst = float(m_ys.front());
    m_yLast = float(m_ys.back());
    m_table.resize(size_t(kSteps) + 1);
    const double span = m_xs.back() - m_xs.front();
    m_scale = span > 0 ? float(kSteps / span) : 0.0f;
    for (int i = 0; i <= kSteps; ++i)
        m_table[size_t(i)] = float(evaluate(m_xs.front() + span * i / kSteps));
    m_steps.resize(size_t(kSteps) * 2);
    for (int i = 0; i < kSteps; ++i) {
        m_steps[size_t(2 * i)] = m_table[size_t(i)];
        m_steps[size_t(2 * i) + 1] = m_table[size_t(i) + 1] - m_table[size_t(i)];
    }
}

namespace {

// operator() for each value: the position is clamped into the table before the lookup and
// the ends chosen afterwards, which gives the same values without a branch.
OMBREL_VECTOR_CLONES void lookupRun(const float *__restrict table, int steps, float x0, float x1, float scale,
                                    float yFirst, float yLast, float *__restrict v, int n)
{
    for (int i = 0; i < n; ++i) {
        const float x = v[i];
        const bool below = !(x > x0), above = !(x < x1);
        const float inside = (below | above) ? x0 : x;
        const float f = (inside - x0) * scale;
        const int k = std::min(int(f), steps - 1);
        const float t = f - float(k);
        const float y = table[k] + (table[k + 1] - table[k]) * t;
        v[i] = below ? yFirst : (above ? yLast : y);
    }
}

#if defined(OMBREL_CURVE_AVX2)
// Eight values at a time, each step's start and rise fetched together as one 64-bit element:
// the compiler leaves the lookup above scalar, and gathering the two floats separately would
// load twice the elements. The arithmetic is lookupRun's, in its order and without fused
// multiply-adds, so the values are the same to the bit. Returns how many values it did.
[[gnu::target("avx2")]] int lookupRunAvx2(const float *steps, int stepCount, float x0, float x1, float scale,
                                          float yFirst, float yLast, float *v, int n)
{
    const __m256 first = _mm256_set1_ps(x0), last = _mm256_set1_ps(x1), k = _mm256_set1_ps(scale);
    const __m256 low = _mm256_set1_ps(yFirst), high = _mm256_set1_ps(yLast);
    const __m256i lastStep = _mm256_set1_epi32(stepCount - 1);
    const auto *pairs = reinterpret_cast<const double *>(steps);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 x = _mm256_loadu_ps(v + i);
        const __m256 below = _mm256_cmp_ps(x, first, _CMP_NGT_UQ), above = _mm256_cmp_ps(x, last, _CMP_NLT_UQ);
        const __m256 inside = _mm256_blendv_ps(x, first, _mm256_or_ps(below, above));
        const __m256 f = _mm256_mul_ps(_mm256_sub_ps(inside, first), k);
        const __m256i index = _mm256_min_epi32(_mm256_cvttps_epi32(f), lastStep);
        const __m256 t = _mm256_sub_ps(f, _mm256_cvtepi32_ps(index));
        // (start, rise) of values 0–3 and of 4–7, then the starts and the rises apart, in order.
        const __m256 a = _mm256_castpd_ps(_mm256_i32gather_pd(pairs, _mm256_castsi256_si128(index), 8));
        const __m256 b = _mm256_castpd_ps(_mm256_i32gather_pd(pairs, _mm256_extracti128_si256(index, 1), 8));
        const __m256 start = _mm256_castpd_ps(_mm256_permute4x64_pd(
            _mm256_castps_pd(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0))), _MM_SHUFFLE(3, 1, 2, 0)));
        const __m256 rise = _mm256_castpd_ps(_mm256_permute4x64_pd(
            _mm256_castps_pd(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1))), _MM_SHUFFLE(3, 1, 2, 0)));
        const __m256 y = _mm256_add_ps(start, _mm256_mul_ps(rise, t));
        _mm256_storeu_ps(v + i, _mm256_blendv_ps(_mm256_blendv_ps(y, high, above), low, below));
    }
    return i;
}
#endif

} // namespace

void MonotoneCurve::apply(float *values, int count) const
{
    int done = 0;
#if defined(OMBREL_CURVE_AVX2)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        done = lookupRunAvx2(m_steps.data(), kSteps, m_x0, m_x1, m_scale, m_yFirst, m_yLast, values, count);
#endif
    lookupRun(m_table.data(), kSteps, m_x0, m_x1, m_scale, m_yFirst, m_yLast, values + done, count - done);
}

double MonotoneCurve::evaluate(double x) const
{
    const size_t n = m_xs.size();
    if (!(x > m_xs.front()) || n < 2)
        return x > m_xs.front() ? m_ys.back() : m_ys.front();
    if (!(x < m_xs.back()))
        return m_ys.back();
    const size_t i = size_t(std::upper_bound(m_xs.begin(), m_xs.end(), x) - m_xs.begin()) - 1;
    const double h = m_xs[i + 1] - m_xs[i];
    const double t = (x - m_xs[i]) / h;
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * m_ys[i] + (t3 - 2 * t2 + t) * h * m_tangents[i] + (-2 * t3 + 3 * t2) * m_ys[i + 1] +
           (t3 - t2) * h * m_tangents[i + 1];
}

} // namespace colortone
