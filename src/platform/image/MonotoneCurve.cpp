#include "platform/image/MonotoneCurve.h"

#include "platform/image/KernelMath.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#define OMBREL_CURVE_AVX2 1
// The scalar polynomials of a process that fuses, built with the instruction itself rather
// than a call into the C library for each step.
#define OMBREL_CURVE_FMA [[gnu::target("fma")]]
#else
#define OMBREL_CURVE_FMA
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
    // The Hermite form of each interval expanded in u = x − x_i: y_i + m_i u + c2 u² + c3 u³.
    if (n >= 2 && int(n) - 1 <= kMaxPieces) {
        m_pieces = int(n) - 1;
        for (int i = 0; i < m_pieces; ++i) {
            const double h = m_xs[size_t(i) + 1] - m_xs[size_t(i)];
            const double d = (m_ys[size_t(i) + 1] - m_ys[size_t(i)]) / h;
            const double m0 = m_tangents[size_t(i)], m1 = m_tangents[size_t(i) + 1];
            m_pieceX[i] = float(m_xs[size_t(i)]);
            m_c0[i] = float(m_ys[size_t(i)]);
            m_c1[i] = float(m0);
            m_c2[i] = float((3 * d - 2 * m0 - m1) / h);
            m_c3[i] = float((m0 + m1 - 2 * d) / (h * h));
        }
        // Unused lanes are a flat piece from x1 on at yLast: no x inside reaches them, an x
        // clamped to x1 takes the first.
        for (int i = m_pieces; i < kMaxPieces; ++i) {
            m_pieceX[i] = m_x1;
            m_c0[i] = m_yLast, m_c1[i] = 0, m_c2[i] = 0, m_c3[i] = 0;
        }
        if (m_pieces < kMaxPieces) {
            // The clamped form's own steps at both ends, in its order (see clampedRunAvx512):
            // usually exactly the ends' values, but not for an end of −0 or for coefficients
            // that overflowed.
            const auto clamped = [this](float x) {
                float inside = x > m_x0 ? x : m_x0;
                inside = inside < m_x1 ? inside : m_x1;
                int k = 0;
                for (int j = 1; j <= m_pieces; ++j)
                    k += inside >= m_pieceX[j] ? 1 : 0;
                const float u = inside - m_pieceX[k];
                return std::bit_cast<uint32_t>(fusedPieces() ? fusedPiece(k, u)
                                                             : m_c0[k] + u * (m_c1[k] + u * (m_c2[k] + u * m_c3[k])));
            };
            m_clampedEnds = clamped(m_x0) == std::bit_cast<uint32_t>(m_yFirst) &&
                            clamped(m_x1) == std::bit_cast<uint32_t>(m_yLast);
            // Each start exactly j × 2^−M (a float times a power of two is exact in a double).
            const float step = m_pieceX[1];
            const int shift = step > 0 && step <= 1 ? -std::ilogb(step) : -1;
            bool grid = std::bit_cast<uint32_t>(m_pieceX[0]) == 0 && shift >= 0 && shift <= kMaxGridShift;
            for (int j = 1; j <= m_pieces && grid; ++j)
                grid = double(m_pieceX[j]) == std::ldexp(double(j), -shift);
            m_gridShift = grid ? shift : -1;
        }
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
    // The masked gather with every lane set is the plain one; the plain one's intrinsic starts
    // from an undefined register, which GCC 12 reports as used uninitialised once inlined.
    const __m256d none = _mm256_setzero_pd(), all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 x = _mm256_loadu_ps(v + i);
        const __m256 below = _mm256_cmp_ps(x, first, _CMP_NGT_UQ), above = _mm256_cmp_ps(x, last, _CMP_NLT_UQ);
        const __m256 inside = _mm256_blendv_ps(x, first, _mm256_or_ps(below, above));
        const __m256 f = _mm256_mul_ps(_mm256_sub_ps(inside, first), k);
        const __m256i index = _mm256_min_epi32(_mm256_cvttps_epi32(f), lastStep);
        const __m256 t = _mm256_sub_ps(f, _mm256_cvtepi32_ps(index));
        // (start, rise) of values 0–3 and of 4–7, then the starts and the rises apart, in order.
        const __m256 a = _mm256_castpd_ps(_mm256_mask_i32gather_pd(none, pairs, _mm256_castsi256_si128(index), all, 8));
        const __m256 b = _mm256_castpd_ps(_mm256_mask_i32gather_pd(none, pairs, _mm256_extracti128_si256(index, 1), all, 8));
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

struct Pieces
{
    int count;
    const float *x, *c0, *c1, *c2, *c3;
    float x0, x1, yFirst, yLast;
};

// c0 + u (c1 + u (c2 + u c3)), each product and the sum after it rounded once (`Fused`) or
// twice.
template<bool Fused>
[[gnu::always_inline]] inline float polynomial(float u, float c0, float c1, float c2, float c3)
{
    if constexpr (Fused)
        return std::fma(u, std::fma(u, std::fma(u, c3, c2), c1), c0);
    else
        return c0 + u * (c1 + u * (c2 + u * c3));
}

// operator()'s polynomial for each value.
template<bool Fused>
[[gnu::always_inline]] inline void pieceRunOf(const Pieces &p, float *v, int n)
{
    for (int i = 0; i < n; ++i) {
        const float x = v[i];
        const bool below = !(x > p.x0), above = !(x < p.x1);
        const float inside = (below | above) ? p.x0 : x;
        int k = 0;
        for (int j = 1; j < p.count; ++j)
            k += inside >= p.x[j] ? 1 : 0;
        const float u = inside - p.x[k];
        const float y = polynomial<Fused>(u, p.c0[k], p.c1[k], p.c2[k], p.c3[k]);
        v[i] = below ? p.yFirst : (above ? p.yLast : y);
    }
}

OMBREL_CURVE_FMA void pieceRunFused(const Pieces &p, float *v, int n) { pieceRunOf<true>(p, v, n); }

void pieceRun(const Pieces &p, float *v, int n)
{
    if (MonotoneCurve::fusedPieces())
        pieceRunFused(p, v, n);
    else
        pieceRunOf<false>(p, v, n);
}

#if defined(OMBREL_CURVE_AVX2)
// Lane k of a sixteen-lane table. The zero-masked permute with every lane set is the plain
// one; GCC warns that the plain one reads a register it leaves undefined.
[[gnu::target("avx512f")]] inline __m512 laneOf(__m512i k, __m512 table)
{
    return _mm512_maskz_permutexvar_ps(__mmask16(0xFFFF), k, table);
}

// c + u × y rounded once, as pieceRun rounds it in a process running these forms
// (MonotoneCurve::fusedPieces()).
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512 addProduct(__m512 c, __m512 u, __m512 y)
{
    return _mm512_fmadd_ps(u, y, c);
}

// Sixteen values at a time: the interval counted by comparisons, its coefficients picked
// from registers holding all intervals' (no memory gathered), the polynomial in
// pieceRun's order with its fused multiply-adds, so the values are the same to the bit.
[[gnu::target("avx512f")]] int pieceRunAvx512(const Pieces &p, float *v, int n)
{
    const __m512 first = _mm512_set1_ps(p.x0), last = _mm512_set1_ps(p.x1);
    const __m512 low = _mm512_set1_ps(p.yFirst), high = _mm512_set1_ps(p.yLast);
    const __m512 xs = _mm512_load_ps(p.x), c0 = _mm512_load_ps(p.c0), c1 = _mm512_load_ps(p.c1),
                 c2 = _mm512_load_ps(p.c2), c3 = _mm512_load_ps(p.c3);
    const __m512i one = _mm512_set1_epi32(1);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512 x = _mm512_loadu_ps(v + i);
        const __mmask16 below = _mm512_cmp_ps_mask(x, first, _CMP_NGT_UQ);
        const __mmask16 above = _mm512_cmp_ps_mask(x, last, _CMP_NLT_UQ);
        const __m512 inside = _mm512_mask_blend_ps(below | above, x, first);
        __m512i k = _mm512_setzero_si512();
        for (int j = 1; j < p.count; ++j)
            k = _mm512_mask_add_epi32(k, _mm512_cmp_ps_mask(inside, _mm512_set1_ps(p.x[j]), _CMP_GE_OQ), k, one);
        const __m512 u = _mm512_sub_ps(inside, laneOf(k, xs));
        __m512 y = laneOf(k, c3);
        y = addProduct(laneOf(k, c2), u, y);
        y = addProduct(laneOf(k, c1), u, y);
        y = addProduct(laneOf(k, c0), u, y);
        y = _mm512_mask_blend_ps(above, y, high);
        _mm512_storeu_ps(v + i, _mm512_mask_blend_ps(below, y, low));
    }
    return i;
}

// pieceRunAvx512 with fewer steps, for a curve whose ends the constructor checked
// (m_clampedEnds): x clamped into [x0, x1] (NaN to x0), so that the first interval's
// polynomial gives yFirst at x0 and the flat piece after the last gives yLast at x1, with no
// masks and blends for the ends. On a grid of 2^−Shift from 0 the interval is ⌊x × 2^Shift⌋,
// read from the low bits of x × 2^Shift + 2²³ rounded down (one fused step, exact), and x's
// offset in it is what the reduction by 2^−Shift leaves (exact: a difference of floats
// less than twice apart); otherwise (Shift −1) a comparison and an addition per point
// count the interval. The values are pieceRun's to the bit.
struct ClampedCurve
{
    __m512 first, last, xs, c0, c1, c2, c3;
    const Pieces *p;
};

[[gnu::target("avx512f"), gnu::always_inline]] inline ClampedCurve clampedCurve(const Pieces &p)
{
    return {_mm512_set1_ps(p.x0),  _mm512_set1_ps(p.x1),  _mm512_load_ps(p.x), _mm512_load_ps(p.c0),
            _mm512_load_ps(p.c1), _mm512_load_ps(p.c2), _mm512_load_ps(p.c3), &p};
}

template<int Shift>
[[gnu::target("avx512f,avx512dq"), gnu::always_inline]] inline __m512 clampedStep(const ClampedCurve &c, __m512 x)
{
    // max(x, x0) is x only where x > x0, so NaN gives x0 (zero-masked with every lane set,
    // as laneOf, for the same warning).
    const __mmask16 all(0xFFFF);
    const __m512 inside = _mm512_maskz_min_ps(all, _mm512_maskz_max_ps(all, x, c.first), c.last);
    __m512i k;
    __m512 u;
    if constexpr (Shift >= 0) {
        k = _mm512_castps_si512(_mm512_fmadd_round_ps(inside, _mm512_set1_ps(float(1 << Shift)),
                                                      _mm512_set1_ps(0x1p23f), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
        u = _mm512_maskz_reduce_ps(all, inside, (Shift << 4) | _MM_FROUND_NO_EXC | _MM_FROUND_TO_NEG_INF);
    } else {
        const __m512i one = _mm512_set1_epi32(1);
        k = _mm512_setzero_si512();
        for (int j = 1; j <= c.p->count; ++j)
            k = _mm512_mask_add_epi32(k, _mm512_cmp_ps_mask(inside, _mm512_set1_ps(c.p->x[j]), _CMP_GE_OQ), k, one);
        u = _mm512_sub_ps(inside, laneOf(k, c.xs));
    }
    __m512 y = laneOf(k, c.c3);
    y = addProduct(laneOf(k, c.c2), u, y);
    y = addProduct(laneOf(k, c.c1), u, y);
    return addProduct(laneOf(k, c.c0), u, y);
}

// The lanes of the last vector of a run of n values from i (fewer than sixteen).
inline __mmask16 tailLanes(int i, int n)
{
    return __mmask16((1u << (n - i)) - 1);
}

// The whole run: the last few values as a vector whose lanes past them are neither read nor
// written (a run's width is seldom a multiple of sixteen: a blur's padded rows).
template<int Shift>
[[gnu::target("avx512f,avx512dq")]] int clampedRunAvx512(const Pieces &p, float *v, int n)
{
    const ClampedCurve c = clampedCurve(p);
    int i = 0;
    for (; i + 16 <= n; i += 16)
        _mm512_storeu_ps(v + i, clampedStep<Shift>(c, _mm512_loadu_ps(v + i)));
    if (i < n) {
        const __mmask16 tail = tailLanes(i, n);
        _mm512_mask_storeu_ps(v + i, tail, clampedStep<Shift>(c, _mm512_maskz_loadu_ps(tail, v + i)));
    }
    return n;
}

// The same over three planes in one loop: the coefficients are set up once, and the three
// values' steps, independent of each other, overlap.
template<int Shift>
[[gnu::target("avx512f,avx512dq")]] int clampedRunAvx512(const Pieces &p, float *r, float *g, float *b, int n)
{
    const ClampedCurve c = clampedCurve(p);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m512 yr = clampedStep<Shift>(c, _mm512_loadu_ps(r + i));
        const __m512 yg = clampedStep<Shift>(c, _mm512_loadu_ps(g + i));
        const __m512 yb = clampedStep<Shift>(c, _mm512_loadu_ps(b + i));
        _mm512_storeu_ps(r + i, yr);
        _mm512_storeu_ps(g + i, yg);
        _mm512_storeu_ps(b + i, yb);
    }
    if (i < n) {
        const __mmask16 tail = tailLanes(i, n);
        _mm512_mask_storeu_ps(r + i, tail, clampedStep<Shift>(c, _mm512_maskz_loadu_ps(tail, r + i)));
        _mm512_mask_storeu_ps(g + i, tail, clampedStep<Shift>(c, _mm512_maskz_loadu_ps(tail, g + i)));
        _mm512_mask_storeu_ps(b + i, tail, clampedStep<Shift>(c, _mm512_maskz_loadu_ps(tail, b + i)));
    }
    return n;
}

// The clamped runs of one form (one plane or three) by grid, −1 (no grid) first.
using ClampedRun = int (*)(const Pieces &, float *, int);
using ClampedRunOfThree = int (*)(const Pieces &, float *, float *, float *, int);

template<typename Run, int... S>
constexpr std::array<Run, sizeof...(S)> clampedRuns(std::integer_sequence<int, S...>)
{
    return {static_cast<Run>(&clampedRunAvx512<S - 1>)...};
}

constexpr auto kClampedRuns = clampedRuns<ClampedRun>(std::make_integer_sequence<int, MonotoneCurve::kMaxGridShift + 2>());
constexpr auto kClampedRunsOfThree =
    clampedRuns<ClampedRunOfThree>(std::make_integer_sequence<int, MonotoneCurve::kMaxGridShift + 2>());

// Lane k of a sixteen-lane table held as two registers of eight.
[[gnu::target("avx2")]] inline __m256 pickAvx2(__m256 lower, __m256 upper, __m256i k, __m256 fromUpper)
{
    const __m256i lane = _mm256_and_si256(k, _mm256_set1_epi32(7));
    return _mm256_blendv_ps(_mm256_permutevar8x32_ps(lower, lane), _mm256_permutevar8x32_ps(upper, lane), fromUpper);
}

// The same eight at a time, for processors without AVX-512: the sixteen lanes of each
// coefficient as two registers of eight, the upper one taken for intervals from eight on.
// Such a process does not fuse the polynomials' steps, and neither does this.
[[gnu::target("avx2")]] int pieceRunAvx2(const Pieces &p, float *v, int n)
{
    const __m256 first = _mm256_set1_ps(p.x0), last = _mm256_set1_ps(p.x1);
    const __m256 low = _mm256_set1_ps(p.yFirst), high = _mm256_set1_ps(p.yLast);
    const float *tables[5] = {p.x, p.c0, p.c1, p.c2, p.c3};
    __m256 lower[5], upper[5];
    for (int t = 0; t < 5; ++t) {
        lower[t] = _mm256_loadu_ps(tables[t]);
        upper[t] = _mm256_loadu_ps(tables[t] + 8);
    }
    const __m256i one = _mm256_set1_epi32(1), seven = _mm256_set1_epi32(7);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 x = _mm256_loadu_ps(v + i);
        const __m256 below = _mm256_cmp_ps(x, first, _CMP_NGT_UQ), above = _mm256_cmp_ps(x, last, _CMP_NLT_UQ);
        const __m256 inside = _mm256_blendv_ps(x, first, _mm256_or_ps(below, above));
        __m256i k = _mm256_setzero_si256();
        for (int j = 1; j < p.count; ++j)
            k = _mm256_add_epi32(
                k, _mm256_and_si256(_mm256_castps_si256(_mm256_cmp_ps(inside, _mm256_set1_ps(p.x[j]), _CMP_GE_OQ)), one));
        const __m256 fromUpper = _mm256_castsi256_ps(_mm256_cmpgt_epi32(k, seven));
        const __m256 u = _mm256_sub_ps(inside, pickAvx2(lower[0], upper[0], k, fromUpper));
        __m256 y = pickAvx2(lower[4], upper[4], k, fromUpper);
        y = _mm256_add_ps(pickAvx2(lower[3], upper[3], k, fromUpper), _mm256_mul_ps(u, y));
        y = _mm256_add_ps(pickAvx2(lower[2], upper[2], k, fromUpper), _mm256_mul_ps(u, y));
        y = _mm256_add_ps(pickAvx2(lower[1], upper[1], k, fromUpper), _mm256_mul_ps(u, y));
        _mm256_storeu_ps(v + i, _mm256_blendv_ps(_mm256_blendv_ps(y, high, above), low, below));
    }
    return i;
}
#endif

#if defined(OMBREL_CURVE_AVX2)
bool clampedRunsAvailable()
{
    static const bool available = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
    return available;
}
#endif

} // namespace

void MonotoneCurve::apply(float *values, int count) const
{
    int done = 0;
    if (m_pieces > 0) {
        const Pieces p{m_pieces, m_pieceX, m_c0, m_c1, m_c2, m_c3, m_x0, m_x1, m_yFirst, m_yLast};
#if defined(OMBREL_CURVE_AVX2)
        // The sixteen-wide forms run where the process fuses the polynomials' steps.
        static const bool avx512 = fusedPieces(), avx2 = __builtin_cpu_supports("avx2");
        if (avx512 && m_clampedEnds && clampedRunsAvailable())
            done = kClampedRuns[size_t(m_gridShift + 1)](p, values, count);
        else if (avx512)
            done = pieceRunAvx512(p, values, count);
        else if (avx2)
            done = pieceRunAvx2(p, values, count);
#endif
        if (done < count)
            pieceRun(p, values + done, count - done);
        return;
    }
#if defined(OMBREL_CURVE_AVX2)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        done = lookupRunAvx2(m_steps.data(), kSteps, m_x0, m_x1, m_scale, m_yFirst, m_yLast, values, count);
#endif
    lookupRun(m_table.data(), kSteps, m_x0, m_x1, m_scale, m_yFirst, m_yLast, values + done, count - done);
}

void MonotoneCurve::apply(float *red, float *green, float *blue, int count) const
{
#if defined(OMBREL_CURVE_AVX2)
    if (m_pieces > 0 && m_clampedEnds && clampedRunsAvailable()) {
        const Pieces p{m_pieces, m_pieceX, m_c0, m_c1, m_c2, m_c3, m_x0, m_x1, m_yFirst, m_yLast};
        kClampedRunsOfThree[size_t(m_gridShift + 1)](p, red, green, blue, count);
        return;
    }
#endif
    apply(red, count);
    apply(green, count);
    apply(blue, count);
}

bool MonotoneCurve::processorFusesPieces()
{
#if defined(OMBREL_CURVE_AVX2)
    return __builtin_cpu_supports("avx512f");
#else
    return false;
#endif
}

OMBREL_CURVE_FMA float MonotoneCurve::fusedPiece(int k, float u) const
{
    return polynomial<true>(u, m_c0[k], m_c1[k], m_c2[k], m_c3[k]);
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
