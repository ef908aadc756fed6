// The image operations that read a neighbourhood of each output pixel: resampling
// transforms, Gaussian blur and Lanczos scaling. Each renders its padded input region into
// a scratch block of the calling thread, then filters it. Per output pixel the arithmetic
// (taps, weights, order of summation) depends only on the pixel's position, so any strip
// layout gives the same bits.

#include "ImageNeighbourhood.h"

#include "Image.h"
#include "ImageNode.h"
#include "KernelMath.h"
#include "RenderPass.h"
#include "SamplerView.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#endif

namespace {

// out[f] = w[0]·c[f] + Σ w[k]·(c[f + k·step] + c[f − k·step]), added for k = 1 … R in that
// order for every f (so the grouping of floats never changes a bit). Each group of floats
// keeps its sum in registers across all the taps: kLanes floats, eight registers of sums
// (four SSE), enough independent additions per tap to hide their latency and few enough to
// leave registers for the taps. `Fused` adds each tap with one rounding
// (a fused multiply-add): half the arithmetic of a blur, whose taps bound its speed.
// One tap: acc + wk · pair, with one rounding (a fused multiply-add) or two.
template <bool Fused>
[[gnu::always_inline]] inline float convolveTap(float acc, float wk, float pair)
{
    if constexpr (Fused)
        return __builtin_fmaf(wk, pair, acc);
    else
        return acc + wk * pair;
}

template <bool Fused, size_t kLanes>
[[gnu::always_inline]] inline void convolveSymmetricBody(float *__restrict out, const float *__restrict c, size_t step,
                                                         const float *__restrict w, int R, size_t n)
{
    constexpr auto tap = convolveTap<Fused>;
    size_t f0 = 0;
    for (; f0 + kLanes <= n; f0 += kLanes) {
        float acc[kLanes];
        for (size_t i = 0; i < kLanes; ++i)
            acc[i] = w[0] * c[f0 + i];
        for (int k = 1; k <= R; ++k) {
            const float wk = w[k];
            const float *u = c + f0 + size_t(k) * step, *d = c + f0 - size_t(k) * step;
            for (size_t i = 0; i < kLanes; ++i)
                acc[i] = tap(acc[i], wk, u[i] + d[i]);
        }
        for (size_t i = 0; i < kLanes; ++i)
            out[f0 + i] = acc[i];
    }
    for (size_t f = f0; f < n; ++f) {
        float acc = w[0] * c[f];
        for (int k = 1; k <= R; ++k)
            acc = tap(acc, w[k], c[f + size_t(k) * step] + c[f - size_t(k) * step]);
        out[f] = acc;
    }
}

// The same for two neighbouring outputs at once, `out0` at c and `out1` at c + step: each
// float of either takes exactly the operations, in the order, convolveSymmetricBody gives it
// (so pairing never changes a bit), but the inputs the two share are loaded once. The input
// at f + (k + 1)·step is the upper tap of out1 at k and of out0 at k + 1, the one at f − k·step
// the lower tap of out0 at k and of out1 at k + 1: half the loads, which bound a wide blur.
template <bool Fused, size_t kLanes>
[[gnu::always_inline]] inline void convolveSymmetricPairBody(float *__restrict out0, float *__restrict out1, const float *__restrict c,
                                                             size_t step, const float *__restrict w, int R, size_t n)
{
    constexpr auto tap = convolveTap<Fused>;
    size_t f0 = 0;
    for (; f0 + kLanes <= n; f0 += kLanes) {
        float acc0[kLanes], acc1[kLanes], up[kLanes], down[kLanes];
        for (size_t i = 0; i < kLanes; ++i) {
            up[i] = c[f0 + step + i], down[i] = c[f0 + i];
            acc0[i] = w[0] * down[i], acc1[i] = w[0] * up[i];
        }
        for (int k = 1; k <= R; ++k) {
            const float wk = w[k];
            const float *u = c + f0 + size_t(k + 1) * step, *d = c + f0 - size_t(k) * step;
            for (size_t i = 0; i < kLanes; ++i) {
                const float ui = u[i], di = d[i];
                acc0[i] = tap(acc0[i], wk, up[i] + di);
                acc1[i] = tap(acc1[i], wk, ui + down[i]);
                up[i] = ui, down[i] = di;
            }
        }
        for (size_t i = 0; i < kLanes; ++i)
            out0[f0 + i] = acc0[i], out1[f0 + i] = acc1[i];
    }
    for (size_t f = f0; f < n; ++f) {
        float acc0 = w[0] * c[f], acc1 = w[0] * c[f + step];
        for (int k = 1; k <= R; ++k) {
            acc0 = tap(acc0, w[k], c[f + size_t(k) * step] + c[f - size_t(k) * step]);
            acc1 = tap(acc1, w[k], c[f + size_t(k + 1) * step] + c[f + step - size_t(k) * step]);
        }
        out0[f] = acc0, out1[f] = acc1;
    }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target("avx512f,fma"))) void convolveSymmetricAvx512(float *__restrict out, const float *__restrict c,
                                                                     size_t step, const float *__restrict w, int R,
                                                                     size_t n)
{
    convolveSymmetricBody<true, 128>(out, c, step, w, R, n);
}
__attribute__((target("avx2,fma"))) void convolveSymmetricAvx2(float *__restrict out, const float *__restrict c,
                                                                size_t step, const float *__restrict w, int R, size_t n)
{
    convolveSymmetricBody<true, 64>(out, c, step, w, R, n);
}
#endif

void convolveSymmetricPlain(float *__restrict out, const float *__restrict c, size_t step, const float *__restrict w,
                            int R, size_t n)
{
    convolveSymmetricBody<false, 32>(out, c, step, w, R, n);
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target("avx512f,fma"))) void convolveSymmetricPairAvx512(float *__restrict out0, float *__restrict out1,
                                                                         const float *__restrict c, size_t step,
                                                                         const float *__restrict w, int R, size_t n)
{
    convolveSymmetricPairBody<true, 64>(out0, out1, c, step, w, R, n);
}
__attribute__((target("avx2,fma"))) void convolveSymmetricPairAvx2(float *__restrict out0, float *__restrict out1,
                                                                    const float *__restrict c, size_t step, const float *__restrict w,
                                                                    int R, size_t n)
{
    convolveSymmetricPairBody<true, 32>(out0, out1, c, step, w, R, n);
}
#endif

void convolveSymmetricPairPlain(float *__restrict out0, float *__restrict out1, const float *__restrict c, size_t step,
                                const float *__restrict w, int R, size_t n)
{
    convolveSymmetricPairBody<false, 16>(out0, out1, c, step, w, R, n);
}

// The code the blurs run, chosen once per process, so every strip of every render runs the
// same code and a blur's bits never depend on the strip layout. Processors with fused
// multiply-add (every one with AVX2 in practice) round each tap once, older ones twice.
enum class ConvolveCode { Avx512, Avx2, Plain };

ConvolveCode convolveCode()
{
    static const ConvolveCode chosen = [] {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f"))
            return ConvolveCode::Avx512;
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
            return ConvolveCode::Avx2;
#endif
        return ConvolveCode::Plain;
    }();
    return chosen;
}

void convolveSymmetric(float *__restrict out, const float *__restrict c, size_t step, const float *__restrict w, int R,
                       size_t n)
{
    switch (convolveCode()) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    case ConvolveCode::Avx512: return convolveSymmetricAvx512(out, c, step, w, R, n);
    case ConvolveCode::Avx2: return convolveSymmetricAvx2(out, c, step, w, R, n);
#endif
    default: return convolveSymmetricPlain(out, c, step, w, R, n);
    }
}

// convolveSymmetric at c into out0 and at c + step into out1, from the same family of code.
void convolveSymmetricPair(float *__restrict out0, float *__restrict out1, const float *__restrict c, size_t step,
                           const float *__restrict w, int R, size_t n)
{
    switch (convolveCode()) {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    case ConvolveCode::Avx512: return convolveSymmetricPairAvx512(out0, out1, c, step, w, R, n);
    case ConvolveCode::Avx2: return convolveSymmetricPairAvx2(out0, out1, c, step, w, R, n);
#endif
    default: return convolveSymmetricPairPlain(out0, out1, c, step, w, R, n);
    }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// Radii up to this get code of their own in the AVX-512 passes (deviations up to 5).
constexpr int kUnrolledRadii = 15;
// Floats ahead of a step that the vertical pass asks the cache for.
constexpr size_t kPrefetchAhead = 64;

// convolveSymmetric for eight neighbouring outputs with AVX-512, out + o·outStep at c + o·step
// (o = 0 … 7), sixteen floats of each at a time: each float takes exactly the operations, in
// the order, convolveSymmetric gives it, and the inputs the eight share are loaded once. At
// tap k output o adds the input at o + k above its centre row and the one at o − k: the rows
// k … k + 7 above and −k … 7 − k, one new row each way per tap, the others those of the tap
// before moved by one. A tap thus costs two loads for sixteen operations, where one output at
// a time costs two loads for two. The last floats of a row go under a mask, with the same
// operations. Radii up to kUnrolledRadii have code of their own, their taps unrolled, so the
// rows move through the registers by renaming rather than by copies and the weights stay in
// registers.
//
// Eight outputs of sixteen floats at `at`, the floats past `lanes` left alone (kMasked).
template <int kR, bool kMasked>
__attribute__((target("avx512f,fma"), always_inline)) inline void convolveEightColumn(float *__restrict out, size_t outStep,
                                                                                     const float *__restrict at, size_t step,
                                                                                     const float *__restrict w, int R,
                                                                                     __mmask16 lanes)
{
    constexpr int P = 8;
    const auto load = [lanes](const float *p) __attribute__((target("avx512f"), always_inline)) {
        return kMasked ? _mm512_maskz_loadu_ps(lanes, p) : _mm512_loadu_ps(p);
    };
    const __m512 w0 = _mm512_set1_ps(w[0]);
    __m512 acc[P], up[P], down[P];
#pragma GCC unroll 8
    for (int o = 0; o < P; ++o) {
        const __m512 x = load(at + size_t(o) * step);
        acc[o] = _mm512_mul_ps(w0, x);
        up[o] = down[o] = x;
    }
    const float *above = at + size_t(P) * step, *below = at - step;
#pragma GCC unroll 16
    for (int k = 1; k <= R; ++k) {
        const __m512 wk = _mm512_set1_ps(w[k]);
        // The 2R + 8 rows are far apart: the lines a few steps along are asked for now,
        // rather than waited for then.
        _mm_prefetch(reinterpret_cast<const char *>(above + kPrefetchAhead), _MM_HINT_T0);
        _mm_prefetch(reinterpret_cast<const char *>(below + kPrefetchAhead), _MM_HINT_T0);
#pragma GCC unroll 8
        for (int o = 0; o + 1 < P; ++o)
            up[o] = up[o + 1];
        up[P - 1] = load(above);
#pragma GCC unroll 8
        for (int o = P - 1; o > 0; --o)
            down[o] = down[o - 1];
        down[0] = load(below);
        above += step, below -= step;
#pragma GCC unroll 8
        for (int o = 0; o < P; ++o)
            acc[o] = _mm512_fmadd_ps(wk, _mm512_add_ps(up[o], down[o]), acc[o]);
    }
#pragma GCC unroll 8
    for (int o = 0; o < P; ++o) {
        if constexpr (kMasked)
            _mm512_mask_storeu_ps(out + size_t(o) * outStep, lanes, acc[o]);
        else
            _mm512_storeu_ps(out + size_t(o) * outStep, acc[o]);
    }
}

// Eight rows' columns sixteen floats at a time, the last fewer than sixteen under a mask.
template <int kR>
__attribute__((target("avx512f,fma"))) void convolveEightColumns(float *__restrict out, size_t outStep,
                                                                      const float *__restrict c, size_t step,
                                                                      const float *__restrict w, int R, size_t n)
{
    size_t f0 = 0;
    for (; f0 + 16 <= n; f0 += 16)
        convolveEightColumn<kR, false>(out + f0, outStep, c + f0, step, w, R, 0xffff);
    if (f0 < n)
        convolveEightColumn<kR, true>(out + f0, outStep, c + f0, step, w, R, __mmask16((1u << (n - f0)) - 1));
}

// The columns of a row for the radius kR (any radius for 0). The floats before the first on
// a vector's bounds go first, under a mask, so that the rest are loaded whole from their
// bounds (and stored so where the output's rows lie as the input's do): loads across two
// cache lines cost a sixth of the pass.
template <int kR>
__attribute__((target("avx512f,fma"))) void convolveSymmetricEightBody(float *__restrict out, size_t outStep,
                                                                      const float *__restrict c, size_t step,
                                                                      const float *__restrict w, int R, size_t n)
{
    if constexpr (kR > 0)
        R = kR;
    const size_t head = std::min(n, (16 - reinterpret_cast<uintptr_t>(c) / sizeof(float) % 16) % 16);
    convolveEightColumns<kR>(out, outStep, c, step, w, R, head);
    convolveEightColumns<kR>(out + head, outStep, c + head, step, w, R, n - head);
}

template <int... kR>
constexpr auto eightBodies(std::integer_sequence<int, kR...>)
{
    return std::array{&convolveSymmetricEightBody<kR>...};
}

void convolveSymmetricEightAvx512(float *__restrict out, size_t outStep, const float *__restrict c, size_t step,
                                  const float *__restrict w, int R, size_t n)
{
    static constexpr auto bodies = eightBodies(std::make_integer_sequence<int, kUnrolledRadii + 1>());
    (R <= kUnrolledRadii ? bodies[size_t(R)] : bodies[0])(out, outStep, c, step, w, R, n);
}
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// One float convolved along its row by the phases of the AVX-512 row passes below, its taps
// `step` floats apart: the taps k = r, r + 4, r + 8, … summed for each phase r = k mod 4 in
// that order (the centre with phase 0), the phases then added in order.
__attribute__((target("avx512f,fma"))) inline float phaseSum(const float *__restrict c, size_t step,
                                                             const float *__restrict w, int R)
{
    float total = 0;
    for (int r = 0; r < 4; ++r) {
        const int first = r == 0 ? 4 : r;
        if (r > 0 && first > R)
            continue;
        float acc = r == 0 ? w[0] * c[0] : 0.0f;
        for (int k = first; k <= R; k += 4)
            acc = __builtin_fmaf(w[k], c[size_t(k) * step] + c[-ptrdiff_t(size_t(k) * step)], acc);
        total = r == 0 ? acc : total + acc;
    }
    return total;
}

// The horizontal pass over rows of RGBA pixels with AVX-512: out[f] = Σ w[|k|]·c[f + 4k],
// k = −R … R. A vector of 16 floats holds four whole pixels, so the taps k and k + 4 read the
// same vectors one place apart: taps are summed by their phase k mod 4, each phase in the
// order k = r, r + 4, r + 8, … (the centre with phase 0), and the four phases then added in
// order. Within a phase eight accumulators read a window of eight loads on each side that
// slides by one load per tap, so a tap costs two loads for all eight rather than two for each
// (unaligned loads, many of them across cache lines, bounded the pass before). The windows
// are rings: U_m = c[f0 + 4r + 16m] sits in up[(m − first) mod 8], D_m = c[f0 − 4r + 16m] in
// down[(m + first) mod 8], and the steps are unrolled eight at a time so that a step replaces
// one vector of each and moves none. The last floats of a row take the same operations one
// at a time, so a pixel's bits do not depend on where its row was cut.
__attribute__((target("avx512f,fma"))) void convolvePixelRowAvx512(float *__restrict out, const float *__restrict c,
                                                                   const float *__restrict w, int R, size_t n)
{
    constexpr size_t V = 16, A = 8;
    constexpr int P = 4;
    size_t f0 = 0;
    for (; f0 + A * V <= n; f0 += A * V) {
        for (int r = 0; r < P; ++r) {
            // Taps k = P·q + r from q = first on; accumulator i reads U_(i+q) and D_(i−q). A
            // phase with no tap within R adds nothing (phase 0 still has the centre).
            const int first = r == 0 ? 1 : 0;
            const bool taps = P * first + r <= R;
            if (r > 0 && !taps)
                continue;
            const float *u = c + f0 + size_t(4 * r), *d = c + f0 - size_t(4 * r);
            __m512 acc[A], up[A], down[A];
#pragma GCC unroll 8
            for (size_t i = 0; i < A; ++i)
                acc[i] = r == 0 ? _mm512_mul_ps(_mm512_set1_ps(w[0]), _mm512_loadu_ps(c + f0 + V * i)) : _mm512_setzero_ps();
            if (taps) {
#pragma GCC unroll 8
                for (size_t i = 0; i < A; ++i) {
                    up[i] = _mm512_loadu_ps(u + ptrdiff_t(V) * (ptrdiff_t(i) + first));
                    down[i] = _mm512_loadu_ps(d + ptrdiff_t(V) * (ptrdiff_t(i) - first));
                }
                bool done = false;
                for (int q0 = first; !done; q0 += int(A)) {
#pragma GCC unroll 8
                    for (size_t t = 0; t < A; ++t) {
                        const int q = q0 + int(t);
                        const __m512 wk = _mm512_set1_ps(w[P * q + r]);
#pragma GCC unroll 8
                        for (size_t i = 0; i < A; ++i)
                            acc[i] = _mm512_fmadd_ps(wk, _mm512_add_ps(up[(i + t) % A], down[(i + A - t) % A]), acc[i]);
                        if (P * (q + 1) + r > R) {
                            done = true;
                            break;
                        }
                        up[t] = _mm512_loadu_ps(u + ptrdiff_t(V) * (ptrdiff_t(A) + q));
                        down[A - 1 - t] = _mm512_loadu_ps(d - ptrdiff_t(V) * (q + 1));
                    }
                }
            }
#pragma GCC unroll 8
            for (size_t i = 0; i < A; ++i) {
                float *o = out + f0 + V * i;
                _mm512_storeu_ps(o, r == 0 ? acc[i] : _mm512_add_ps(_mm512_loadu_ps(o), acc[i]));
            }
        }
    }
    for (size_t f = f0; f < n; ++f)
        out[f] = phaseSum(c + f, 4, w, R);
}
#endif

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// One row of a plane convolved along the row, with the per-float arithmetic of
// convolvePixelRowAvx512: the taps summed by their phase k mod 4, each phase in increasing k
// (the centre with phase 0), the phases then added in order. A float of a plane thus gets the
// bits its channel gets in interleaved pixels. Sixteen neighbouring pixels at a time, the last
// few one at a time in the same order.
// The two taps k apart either side of 16 neighbouring floats, added.
__attribute__((target("avx512f,fma"), always_inline)) inline __m512 tapPair(const float *at, int k)
{
    return _mm512_add_ps(_mm512_loadu_ps(at + k), _mm512_loadu_ps(at - k));
}

// tapPair for k = S ≤ 4 from the vector at the centre and the four floats either side of it
// (`before` in its last lanes, `after` in its first), shifted into place.
template <int S>
__attribute__((target("avx512f,fma"), always_inline)) inline __m512 shiftedTapPair(__m512i before, __m512i centre, __m512i after)
{
    return _mm512_add_ps(_mm512_castsi512_ps(_mm512_maskz_alignr_epi32(0xffff, after, centre, S)),
                         _mm512_castsi512_ps(_mm512_maskz_alignr_epi32(0xffff, centre, before, 16 - S)));
}

// tapPair for the first `lanes` of the sixteen floats alone, the others nothing: reads no
// float past the last tap of the last of them.
__attribute__((target("avx512f,fma"), always_inline)) inline __m512 maskedTapPair(const float *at, int k, __mmask16 lanes)
{
    return _mm512_add_ps(_mm512_maskz_loadu_ps(lanes, at + k), _mm512_maskz_loadu_ps(lanes, at - k));
}

// The floats f … n − 1 of a row (at most sixteen), with the operations convolvePlaneRowFixed
// gives each float, the others masked off.
template <int kR>
__attribute__((target("avx512f,fma"))) void convolvePlaneRowTail(float *__restrict out, const float *__restrict c,
                                                                 const float *__restrict w, size_t f, size_t n)
{
    if (f >= n)
        return;
    const __mmask16 lanes = __mmask16((1u << (n - f)) - 1);
    const float *at = c + f;
    __m512 acc[4] = {_mm512_mul_ps(_mm512_set1_ps(w[0]), _mm512_maskz_loadu_ps(lanes, at)), _mm512_setzero_ps(),
                     _mm512_setzero_ps(), _mm512_setzero_ps()};
#pragma GCC unroll 16
    for (int k = 1; k <= kR; ++k)
        acc[k % 4] = _mm512_fmadd_ps(_mm512_set1_ps(w[k]), maskedTapPair(at, k, lanes), acc[k % 4]);
    _mm512_mask_storeu_ps(out + f, lanes, _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(acc[0], acc[1]), acc[2]), acc[3]));
}

// tapPair for the sixteen floats at `at`, on a vector's bounds: the three nearest taps each
// way moved from the vectors before, at and after the sixteen, the others loaded.
template <int k>
__attribute__((target("avx512f,fma"), always_inline)) inline __m512 alignedTapPair(const float *at, __m512i before,
                                                                                   __m512i centre, __m512i after)
{
    if constexpr (k <= 3)
        return shiftedTapPair<k>(before, centre, after);
    else
        return tapPair(at, k);
}

// The taps 1 … kR of the sixteen floats at `at`, by phase k mod 4 into acc.
template <int... kK>
__attribute__((target("avx512f,fma"), always_inline)) inline void addAlignedTaps(__m512 *acc, const float *at, __m512i before,
                                                                                 __m512i centre, __m512i after,
                                                                                 const float *__restrict w,
                                                                                 std::integer_sequence<int, kK...>)
{
    ((acc[(kK + 1) % 4] = _mm512_fmadd_ps(_mm512_set1_ps(w[kK + 1]), alignedTapPair<kK + 1>(at, before, centre, after),
                                          acc[(kK + 1) % 4])),
     ...);
}

// The sixteen floats at `at`, on a vector's bounds, of convolvePlaneRowFixed.
template <int kR>
__attribute__((target("avx512f,fma"), always_inline)) inline void convolveAlignedVector(float *__restrict out, const float *at,
                                                                                       __m512i before, __m512i centre,
                                                                                       __m512i after, const float *__restrict w)
{
    __m512 acc[4] = {_mm512_mul_ps(_mm512_set1_ps(w[0]), _mm512_castsi512_ps(centre)), _mm512_setzero_ps(),
                     _mm512_setzero_ps(), _mm512_setzero_ps()};
    addAlignedTaps(acc, at, before, centre, after, w, std::make_integer_sequence<int, kR>());
    _mm512_storeu_ps(out, _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(acc[0], acc[1]), acc[2]), acc[3]));
}

// convolvePlaneRowAvx512 for a radius of 4 … kUnrolledRadii known here, each float with
// exactly the operations, in the order, of the code below. The floats before the first on a
// vector's bounds go under a mask; from there on the row goes sixteen floats at a time,
// their vector and its two neighbours loaded whole from their bounds. The three nearest taps
// each way are those vectors moved in registers; the others are loaded, each across two
// cache lines. Moving more taps in registers, or keeping taps there for the next vector
// (which saves loads), was slower: the permutes share a port with half the arithmetic, and
// the registers the kept taps take leave too few for the next vector's work to overlap.
// Reads no float past the row's first or last tap; gives how far it got.
template <int kR>
__attribute__((target("avx512f,fma"))) size_t convolvePlaneRowFixed(float *__restrict out, const float *__restrict c,
                                                                     const float *__restrict w, size_t n)
{
    static_assert(kR >= 4 && kR < 16);
    constexpr int V = 16;
    const size_t head = (V - reinterpret_cast<uintptr_t>(c) / sizeof(float) % V) % V;
    if (head + V > n) {
        convolvePlaneRowTail<kR>(out, c, w, 0, std::min<size_t>(n, V));
        return std::min<size_t>(n, V);
    }
    convolvePlaneRowTail<kR>(out, c, w, 0, head);
    // Of the sixteen floats before the first vector, those from its first float's first tap on.
    const int outside = std::max(0, V - kR - int(head));
    __m512i before = _mm512_maskz_load_epi32(__mmask16(0xffffu << outside), c + head - V);
    __m512i centre = _mm512_load_epi32(c + head);
    size_t f = head;
    for (; f + 2 * V <= n; f += V) {
        const __m512i after = _mm512_load_epi32(c + f + V);
        convolveAlignedVector<kR>(out + f, c + f, before, centre, after, w);
        before = centre, centre = after;
    }
    // The last vector's upper taps, up to the row's last.
    const __mmask16 reach = __mmask16((1u << std::min<size_t>(V, n + kR - f - V)) - 1);
    convolveAlignedVector<kR>(out + f, c + f, before, centre, _mm512_maskz_load_epi32(reach, c + f + V), w);
    return f + V;
}

template <int kR>
__attribute__((target("avx512f,fma"))) size_t convolvePlaneRowUnrolled(float *__restrict out, const float *__restrict c,
                                                                       const float *__restrict w, size_t n)
{
    convolvePlaneRowTail<kR>(out, c, w, convolvePlaneRowFixed<kR>(out, c, w, n), n);
    return n;
}

// The unrolled rows by radius, none below 4.
template <int... kR>
constexpr auto planeRowBodies(std::integer_sequence<int, kR...>)
{
    return std::array<size_t (*)(float *__restrict, const float *__restrict, const float *__restrict, size_t), sizeof...(kR)>{
        (kR >= 4 ? &convolvePlaneRowUnrolled<std::max(kR, 4)> : nullptr)...};
}

__attribute__((target("avx512f,fma"))) void convolvePlaneRowAvx512(float *__restrict out, const float *__restrict c,
                                                                   const float *__restrict w, int R, size_t n)
{
    constexpr size_t V = 16;
    static constexpr auto unrolled = planeRowBodies(std::make_integer_sequence<int, kUnrolledRadii + 1>());
    size_t f = 0;
    if (R >= 4 && R <= kUnrolledRadii)
        f = unrolled[size_t(R)](out, c, w, n);
    for (; f + V <= n; f += V) {
        const float *at = c + f;
        __m512 acc0 = _mm512_mul_ps(_mm512_set1_ps(w[0]), _mm512_loadu_ps(at));
        __m512 acc1 = _mm512_setzero_ps(), acc2 = _mm512_setzero_ps(), acc3 = _mm512_setzero_ps();
        int k = 1;
        if (R >= 4) {
            // The four nearest taps each way from the centre's vector and the four floats
            // either side of it, shifted in registers: unaligned loads, nearly all across two
            // cache lines, bound this pass, and shifts go to another port.
            const __m512i centre = _mm512_castps_si512(_mm512_loadu_ps(at));
            const __m512i after = _mm512_castps_si512(_mm512_maskz_loadu_ps(0x000f, at + V));
            const __m512i before = _mm512_castps_si512(_mm512_maskz_loadu_ps(0xf000, at - V));
            acc1 = _mm512_fmadd_ps(_mm512_set1_ps(w[1]), shiftedTapPair<1>(before, centre, after), acc1);
            acc2 = _mm512_fmadd_ps(_mm512_set1_ps(w[2]), shiftedTapPair<2>(before, centre, after), acc2);
            acc3 = _mm512_fmadd_ps(_mm512_set1_ps(w[3]), shiftedTapPair<3>(before, centre, after), acc3);
            acc0 = _mm512_fmadd_ps(_mm512_set1_ps(w[4]), shiftedTapPair<4>(before, centre, after), acc0);
            k = 5;
        }
        for (; k + 3 <= R; k += 4) {
            acc1 = _mm512_fmadd_ps(_mm512_set1_ps(w[k]), tapPair(at, k), acc1);
            acc2 = _mm512_fmadd_ps(_mm512_set1_ps(w[k + 1]), tapPair(at, k + 1), acc2);
            acc3 = _mm512_fmadd_ps(_mm512_set1_ps(w[k + 2]), tapPair(at, k + 2), acc3);
            acc0 = _mm512_fmadd_ps(_mm512_set1_ps(w[k + 3]), tapPair(at, k + 3), acc0);
        }
        // Fewer than four taps left: phases 1, 2 and 3 in turn.
        if (k <= R)
            acc1 = _mm512_fmadd_ps(_mm512_set1_ps(w[k]), tapPair(at, k), acc1);
        if (k + 1 <= R)
            acc2 = _mm512_fmadd_ps(_mm512_set1_ps(w[k + 1]), tapPair(at, k + 1), acc2);
        if (k + 2 <= R)
            acc3 = _mm512_fmadd_ps(_mm512_set1_ps(w[k + 2]), tapPair(at, k + 2), acc3);
        __m512 total = acc0;
        if (R >= 1)
            total = _mm512_add_ps(total, acc1);
        if (R >= 2)
            total = _mm512_add_ps(total, acc2);
        if (R >= 3)
            total = _mm512_add_ps(total, acc3);
        _mm512_storeu_ps(out + f, total);
    }
    for (; f < n; ++f)
        out[f] = phaseSum(c + f, 1, w, R);
}
#endif

// One row convolved along itself (n floats), from the family of code the other blur passes
// use (with AVX-512 by phases, see above; otherwise tap by tap): a row of RGBA pixels
// (`pixels`, taps 4 floats apart) or a row of one plane (taps 1 apart), whose floats get the
// bits their channel gets in pixels.
void convolveRow(float *__restrict out, const float *__restrict c, bool pixels, const float *__restrict w, int R,
                 size_t n)
{
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    if (convolveCode() == ConvolveCode::Avx512)
        return pixels ? convolvePixelRowAvx512(out, c, w, R, n) : convolvePlaneRowAvx512(out, c, w, R, n);
#endif
    convolveSymmetric(out, c, pixels ? 4 : 1, w, R, n);
}

// A blurred row mixed with the unblurred one by a weight, as a blend with a mask mixes them:
// blurred · w + sharp · (1 − w).
OMBREL_VECTOR_CLONES void mixWithSharpRow(float *__restrict out, const float *__restrict sharp, float w, size_t n)
{
    for (size_t f = 0; f < n; ++f)
        out[f] = out[f] * w + sharp[f] * (1 - w);
}

// One row of a translation by a fraction of a pixel: each float mixed with the one a pixel
// to its right, in the row below and the row above, then the two rows by `ty`.
OMBREL_VECTOR_CLONES void mixTranslatedRow(float *__restrict out, const float *__restrict below,
                                           const float *__restrict above, float tx, float ty, size_t n)
{
    for (size_t f = 0; f < n; ++f) {
        const float bottom = below[f] + (below[f + 4] - below[f]) * tx;
        const float top = above[f] + (above[f + 4] - above[f]) * tx;
        out[f] = bottom + (top - bottom) * ty;
    }
}

OMBREL_VECTOR_CLONES void addScaled(float *__restrict out, const float *__restrict in, float w, size_t n)
{
    for (size_t f = 0; f < n; ++f)
        out[f] += w * in[f];
}

// The weights of a Gaussian of deviation sigma at 0 … radius, summing to one over
// −radius … radius. The centre's is 1 before that (not e^(−0/2σ²), which is 0/0 once σ² is
// too small for a double).
std::vector<double> gaussianWeights(double sigma, int radius)
{
    std::vector<double> w(size_t(radius) + 1);
    double sum = 0;
    for (int k = 0; k <= radius; ++k) {
        w[size_t(k)] = k == 0 ? 1.0 : std::exp(-double(k) * k / (2 * sigma * sigma));
        sum += k == 0 ? w[0] : 2 * w[size_t(k)];
    }
    for (double &v : w)
        v /= sum;
    return w;
}

// gaussianWeights as floats for one pass of a blur, the outermost one moved (by less than
// 1/2,000,000, far below the floats' own rounding of the sum) where that makes the pass, in
// its own order of operations (`down` the vertical one, else the horizontal one), sum a
// picture of ones to exactly one: the inside of an opaque picture stays opaque when
// blurred, rather than a hair off one, which a reader of straight colours would divide out
// of every pixel. Every step of a pass grows with that weight, so the value is found by
// halving the range of floats around it.
std::vector<float> blurWeights(double sigma, int radius, bool down)
{
    const std::vector<double> exact = gaussianWeights(sigma, radius);
    std::vector<float> w(exact.begin(), exact.end());
    const size_t side = size_t(radius);
    std::vector<float> ones((2 * side + 1) * 4, 1.0f);
    const auto sumOfOnes = [&] {
        float sum[4] = {};
        if (down)
            convolveSymmetric(sum, ones.data() + side, 1, w.data(), radius, 1);
        else
            convolveRow(sum, ones.data() + 4 * side, true, w.data(), radius, 4);
        return sum[0];
    };
    if (radius < 1 || sumOfOnes() == 1.0f)
        return w;
    float &outermost = w[side];
    const float original = outermost;
    const auto bitsOf = [](float v) { return std::bit_cast<uint32_t>(v); };
    // Positive floats order as their bits do: the first whose sum reaches one.
    uint32_t low = bitsOf(std::max(0.0f, original - 4e-7f)), high = bitsOf(original + 4e-7f);
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        outermost = std::bit_cast<float>(middle);
        if (sumOfOnes() < 1.0f)
            low = middle + 1;
        else
            high = middle;
    }
    outermost = std::bit_cast<float>(low);
    if (sumOfOnes() != 1.0f)
        outermost = original;
    return w;
}

// Up to this deviation a blur is exact: a kernel of 3σ a side on the picture itself. Wider
// ones would need scratch growing with σ² for every strip (gigabytes at the largest a
// stored value may ask) and 6σ + 1 taps a pixel; they run on a picture made f = 2^k times
// smaller by block means, blurred there by 8 to 16 of its pixels, and enlarged again
// bilinearly. The block mean (variance (f² − 1)/12) and the enlargement (about f²/6) blur
// too, so the deviation left for the small picture is √(σ² − f²/4)/f. Past the switch the
// result stays within 1/1000 of the exact blur (see the tests), and scratch stays that of a
// narrow blur and of a row of blocks.
constexpr double kWidestExactSigma = 16;

// Output rows a blur works on at a time: the vertical pass's rows of a band (with the padded
// input rows they read) stay in cache until the horizontal pass has taken them.
constexpr int kBand = 16;

// The vertical pass of `n` output rows of `pw` floats: row j of `out` (rows `step` floats
// apart, as those of `in`) from the rows j … j + 2R of `in`. With AVX-512 it goes eight output rows at a time
// along whole rows: the next eight read all but eight of the same 2R + 8 rows, still in
// cache. The rows left over go two at a time by narrow columns, so the rows a column needs
// stay in the nearest cache while each pair takes its turn. Each float gets the same
// operations, in the same order, whatever the band or the grouping.
void verticalBand(float *__restrict out, const float *__restrict in, size_t step, size_t pw, int n, const float *__restrict down,
                  int R)
{
    int first = 0;
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    if (convolveCode() == ConvolveCode::Avx512 && n >= 8) {
        // The last eight end at the band's last row, over rows the eight before already gave
        // (the same bits again): cheaper than the pairs the rows left over would take.
        for (int j = 0;; j = std::min(j + 8, n - 8)) {
            convolveSymmetricEightAvx512(out + size_t(j) * step, step, in + size_t(j + R) * step, step, down, R, pw);
            if (j == n - 8)
                break;
        }
        first = n;
    }
#endif
    constexpr size_t kColumn = 128; // floats: 512 B of each row
    for (size_t c0 = 0; c0 < pw; c0 += kColumn) {
        const size_t m = std::min(kColumn, pw - c0);
        int j = first;
        for (; j + 1 < n; j += 2)
            convolveSymmetricPair(out + size_t(j) * step + c0, out + size_t(j + 1) * step + c0,
                                  in + size_t(j + R) * step + c0, step, down, R, m);
        for (; j < n; ++j)
            convolveSymmetric(out + size_t(j) * step + c0, in + size_t(j + R) * step + c0, step, down, R, m);
    }
}

class TransformNode final : public ImageNode {
public:
    TransformNode(NodeRef input, const AffineTransform &t)
        : ImageNode(QStringLiteral("Transform"), t.apply(input->extent()), {input}), m_inverse(t.inverted())
    {
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        if (m_axisAligned && evaluateAxisAligned(pass, r, dst, stride))
            return;
        // Source positions of the four corner pixel centres bound those of all pixels.
        const Point corners[4] = {{r.x + 0.5, r.y + 0.5}, {r.maxX() - 0.5, r.y + 0.5},
                                  {r.x + 0.5, r.maxY() - 0.5}, {r.maxX() - 0.5, r.maxY() - 0.5}};
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (const Point &c : corners) {
            const Point p = m_inverse.apply(c);
            x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        }
        // Bilinear reads the pixels whose centres lie within one pixel of the position.
        const PixelRect roi = PixelRect::fromEdges(PixelRect::clampEdge(std::floor(x0 - 0.5)),
                                                   PixelRect::clampEdge(std::floor(y0 - 0.5)),
                                                   PixelRect::clampEdge(std::floor(x1 - 0.5)) + 2,
                                                   PixelRect::clampEdge(std::floor(y1 - 0.5)) + 2)
                                  .intersected(inputs()[0]->domain());
        if (roi.isEmpty() || roi.area() > (int64_t(1) << 25)) {
            pixelrows::zero(dst, stride, r.w, r.h);
            return;
        }
        RenderPass::Scratch s = pass.scratch(size_t(roi.area()) * 4);
        inputs()[0]->evaluate(pass, roi, s.data(), ptrdiff_t(roi.w) * 4);
        const SamplerView view{s.data(), ptrdiff_t(roi.w) * 4, roi.x, roi.y, roi.w, roi.h};
        for (int j = 0; j < r.h; ++j) {
            float *out = dst + j * stride;
            for (int i = 0; i < r.w; ++i) {
                const Point p = m_inverse.apply(Point{r.x + i + 0.5, r.y + j + 0.5});
                view.sample(p.x, p.y, out + 4 * i);
            }
        }
    }

private:
    // A translation, with or without a scale along the axes: the pixels of a column all read
    // the same two source columns with the same weight, those of a row the same two rows.
    // The positions and weights come once per column and row from the general path's own
    // arithmetic, and each pixel mixes its four neighbours as SamplerView::sample does, so
    // the bits are the same, at a fraction of the cost (the grain effects slide and stretch
    // a noise picture this way every frame). A pure translation mixes whole rows at once.
    bool evaluateAxisAligned(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const
    {
        // Per strip, not per thread: the input's evaluation below may run another one.
        std::vector<int> ix(size_t(r.w)), iy(size_t(r.h));
        std::vector<float> wx(size_t(r.w)), wy(size_t(r.h));
        const auto place = bilinearPlace;
        for (int i = 0; i < r.w; ++i)
            if (!place(m_inverse.apply(Point{r.x + i + 0.5, r.y + 0.5}).x, ix[size_t(i)], wx[size_t(i)]))
                return false;
        for (int j = 0; j < r.h; ++j)
            if (!place(m_inverse.apply(Point{r.x + 0.5, r.y + j + 0.5}).y, iy[size_t(j)], wy[size_t(j)]))
                return false;
        // Outside its domain the input is transparent, as the sampler's window would read it.
        const auto [x0, x1] = std::minmax_element(ix.begin(), ix.end());
        const auto [y0, y1] = std::minmax_element(iy.begin(), iy.end());
        const PixelRect src = PixelRect::fromEdges(*x0, *y0, int64_t(*x1) + 2, int64_t(*y1) + 2);
        if (src.isEmpty() || src.area() > (int64_t(1) << 25))
            return false;
        const size_t srcRow = size_t(src.w) * 4;
        RenderPass::Scratch in = pass.scratch(srcRow * size_t(src.h));
        inputs()[0]->evaluate(pass, src, in.data(), ptrdiff_t(srcRow));
        bool evenColumns = true;
        for (int i = 1; i < r.w && evenColumns; ++i)
            evenColumns = ix[size_t(i)] == ix[0] + i && wx[size_t(i)] == wx[0];
        for (int j = 0; j < r.h; ++j) {
            const float *below = in.data() + size_t(iy[size_t(j)] - src.y) * srcRow;
            float *out = dst + j * stride;
            if (evenColumns) {
                mixTranslatedRow(out, below, below + srcRow, wx[0], wy[size_t(j)], size_t(r.w) * 4);
                continue;
            }
            for (int i = 0; i < r.w; ++i) {
                const float *p0 = below + size_t(ix[size_t(i)] - src.x) * 4, *p1 = p0 + srcRow;
                const float tx = wx[size_t(i)], ty = wy[size_t(j)];
                for (int c = 0; c < 4; ++c) {
                    const float bottom = p0[c] + (p0[4 + c] - p0[c]) * tx;
                    const float top = p1[c] + (p1[4 + c] - p1[c]) * tx;
                    out[4 * i + c] = bottom + (top - bottom) * ty;
                }
            }
        }
        return true;
    }

    AffineTransform m_inverse;
    bool m_axisAligned = m_inverse.b == 0 && m_inverse.c == 0;
};

// The place within sixteen floats from `block` on whose float `offset` lies on a vector's
// bounds (a block sixteen floats longer than it needs has room for it).
float *onVectorBoundsAt(float *block, size_t offset)
{
    const size_t misplaced = (reinterpret_cast<uintptr_t>(block + offset) / sizeof(float)) % 16;
    return block + (16 - misplaced) % 16;
}

// With a mask, each output row is the blurred row mixed with the input's own row by the
// mask's `channel` in the column x = 0 (clamped to 0…1), as a blend with a mask would mix
// them: the input's row is already in the padded block the blur reads, so the mix costs
// neither a second render of the input nor a picture of the mask.
class GaussianBlurNode final : public ImageNode {
public:
    GaussianBlurNode(NodeRef input, double sigma, int radius, NodeRef rowMask = {}, int channel = 1)
        : ImageNode(rowMask ? QStringLiteral("GaussianBlurByRows") : QStringLiteral("GaussianBlur"),
                    input->extent().insetBy(-radius, -radius),
                    rowMask ? std::vector<NodeRef>{input, rowMask} : std::vector<NodeRef>{input}),
          m_radius(radius), m_masked(bool(rowMask)), m_channel(channel)
    {
        setDomain(input->domain().grownBy(radius, radius));
        m_down = blurWeights(sigma, radius, true);
        m_across = blurWeights(sigma, radius, false);
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        if (!m_masked && evaluateFromOpaquePlanes(pass, r, dst, stride))
            return;
        const int R = m_radius;
        const PixelRect padded = r.grownBy(R, R);
        const size_t pw = size_t(padded.w) * 4; // floats per padded row
        RenderPass::Scratch in = pass.scratch(pw * size_t(padded.h));
        inputs()[0]->evaluate(pass, padded, in.data(), ptrdiff_t(pw));
        const float *down = m_down.data(), *across = m_across.data();

        // Both passes band by band: the vertical pass's rows of a band stay in cache for the
        // horizontal pass, which takes them before the next band reuses their memory.
        const size_t ow = size_t(r.w) * 4;
        RenderPass::Scratch tmp = pass.scratch(pw * size_t(std::min(r.h, kBand)));
        for (int j0 = 0; j0 < r.h; j0 += kBand) {
            const int n = std::min(kBand, r.h - j0);
            verticalBand(tmp.data(), in.data() + size_t(j0) * pw, pw, pw, n, down, R);
            for (int j = 0; j < n; ++j)
                convolveRow(dst + (j0 + j) * stride, tmp.data() + size_t(j) * pw + size_t(R) * 4, true, across, R, ow);
        }
        if (!m_masked)
            return;
        RenderPass::Scratch mask = pass.scratch(size_t(r.h) * 4);
        inputs()[1]->evaluate(pass, {0, r.y, 1, r.h}, mask.data(), 4);
        for (int j = 0; j < r.h; ++j) {
            const float weight = std::clamp(mask.data()[4 * j + m_channel], 0.0f, 1.0f);
            mixWithSharpRow(dst + j * stride, in.data() + size_t(j + R) * pw + size_t(R) * 4, weight, ow);
        }
    }

private:
    // An input that gives opaque planes (a movie's frame, through colour adjustments) is read
    // into three planes rather than interleaved rows, and its vertical pass runs over the
    // three colours alone: its alpha is one inside the input's domain and nothing outside, so
    // that pass gives every column inside the domain the same alpha, worked out once per row.
    // Each float still takes the operations, in the order, of the interleaved pass (the
    // same code on the same values), and the horizontal pass is the interleaved one: the bits
    // are those of evaluateInside's own way. False, with nothing written, when the input
    // cannot give planes.
    bool evaluateFromOpaquePlanes(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const
    {
        return blurOpaquePlanes(pass, r, dst, stride, nullptr, 0);
    }

    // The same blur handed over as premultiplied planes with their alpha (to a run of planar
    // colour kernels after it), without the interleaved rows between.
    bool evaluatePremultipliedPlanesInside(RenderPass &pass, const PixelRect &r, float *red, float *green,
                                           float *blue, float *alpha, ptrdiff_t stride) const override
    {
        float *const planes[4] = {red, green, blue, alpha};
        return !m_masked && blurOpaquePlanes(pass, r, nullptr, 0, planes, stride);
    }

    // Into interleaved rows at `dst`, or into the planes `into` (red, green, blue, alpha) when
    // given.
    bool blurOpaquePlanes(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride, float *const *into,
                          ptrdiff_t intoStride) const
    {
        const ImageNode &input = *inputs()[0];
        const int R = m_radius;
        const PixelRect padded = r.grownBy(R, R);
        const PixelRect inside = padded.intersected(input.domain());
        if (inside.isEmpty())
            return false;
        const size_t pw = size_t(padded.w); // floats of a padded plane row
        // Rows a whole number of vectors apart, each starting its part the input covers on a
        // vector's bounds: the input's passes write them and the row pass reads them with
        // whole-vector accesses, none across two lines of the cache.
        const size_t pitch = (pw + 15) / 16 * 16, area = pitch * size_t(padded.h);
        const size_t left = size_t(inside.x - padded.x), bottom = size_t(inside.y - padded.y);
        RenderPass::Scratch planes = pass.scratch(3 * area + 16);
        float *const base = onVectorBoundsAt(planes.data(), left);
        float *plane[3] = {base, base + area, base + 2 * area};
        const size_t at = bottom * pitch + left;
        if (!input.evaluateOpaquePlanes(pass, inside, plane[0] + at, plane[1] + at, plane[2] + at, ptrdiff_t(pitch)))
            return false;
        // Transparent black around what the input covers.
        const size_t right = left + size_t(inside.w), top = bottom + size_t(inside.h);
        for (float *p : plane)
            for (size_t j = 0; j < size_t(padded.h); ++j) {
                float *row = p + j * pitch;
                if (j < bottom || j >= top) {
                    std::fill(row, row + pw, 0.0f);
                    continue;
                }
                std::fill(row, row + left, 0.0f);
                std::fill(row + right, row + pw, 0.0f);
            }
        const float *down = m_down.data(), *across = m_across.data();

        // The alpha a column inside the domain reaches in each output row, by the vertical
        // pass's own code over a column of ones and zeros.
        RenderPass::Scratch columns = pass.scratch(size_t(padded.h) + size_t(r.h));
        float *ones = columns.data(), *alpha = columns.data() + padded.h;
        std::fill(ones, ones + padded.h, 0.0f);
        std::fill(ones + bottom, ones + top, 1.0f);
        for (int j = 0; j < r.h; ++j)
            convolveSymmetric(&alpha[j], ones + j + R, 1, down, R, 1);

        // Band by band as the interleaved way goes (see evaluateInside), each plane's vertical
        // rows taken by the horizontal pass, with the arithmetic of the interleaved passes,
        // while they are in cache. The alpha row is the row's vertical alpha across the
        // domain's columns: an output pixel whose taps all fall inside them takes the same
        // value as every other such pixel, worked out once; only those within the radius of
        // the domain's sides are convolved one by one.
        const size_t ow = size_t(r.w);
        // The vertical pass's rows, each starting its first output column on a vector's bounds:
        // the horizontal pass then reads whole vectors from their bounds, with no floats before
        // the first to take under a mask (nor after the last, when the width is a whole number
        // of vectors).
        RenderPass::Scratch tmp = pass.scratch(pitch * size_t(std::min(r.h, kBand)) + 16);
        float *const band = onVectorBoundsAt(tmp.data(), size_t(R));
        RenderPass::Scratch row = pass.scratch(into ? pw : 4 * ow * size_t(std::min(r.h, kBand)) + pw);
        float *alphaRow = row.data() + (into ? 0 : 4 * ow * size_t(std::min(r.h, kBand)));
        // Nothing outside the domain's columns; the inside is set row by row.
        std::fill(alphaRow, alphaRow + pw, 0.0f);
        // Output x reads padded columns x … x + 2R.
        const size_t firstInside = left, endInside = right >= 2 * size_t(R) ? right - 2 * size_t(R) : 0;
        // Where row j of the band from row j0 (n rows) goes in plane c: the planes handed over,
        // or the band's rows of four planes to interleave.
        const auto target = [&](int c, int j0, int n, int j) {
            return into ? into[c] + (j0 + j) * intoStride : row.data() + (size_t(c) * size_t(n) + size_t(j)) * ow;
        };
        const auto colourBand = [&](int c, int j0, int n) {
            verticalBand(band, plane[c] + size_t(j0) * pitch, pitch, pw, n, down, R);
            for (int j = 0; j < n; ++j)
                convolveRow(target(c, j0, n, j), band + size_t(j) * pitch + size_t(R), false, across, R, ow);
        };
        const auto alphaBand = [&](int j0, int n) {
            for (int j = 0; j < n; ++j) {
                float *out = target(3, j0, n, j);
                const float *centre = alphaRow + R;
                if (firstInside < endInside) {
                    // Only the columns the pixels near the sides read: up to 2R past the
                    // first inside, and from the last's first tap on.
                    std::fill(alphaRow + left, alphaRow + std::min(right, left + 2 * size_t(R) + 1), alpha[j0 + j]);
                    std::fill(alphaRow + std::max(left, endInside), alphaRow + right, alpha[j0 + j]);
                    convolveRow(out, centre, false, across, R, std::min(firstInside, ow));
                    float inside;
                    convolveRow(&inside, centre + firstInside, false, across, R, 1);
                    std::fill(out + firstInside, out + std::min(endInside, ow), inside);
                    if (endInside < ow)
                        convolveRow(out + endInside, centre + endInside, false, across, R, ow - endInside);
                } else {
                    std::fill(alphaRow + left, alphaRow + right, alpha[j0 + j]);
                    convolveRow(out, centre, false, across, R, ow);
                }
                if (!into) {
                    float *const planes[4] = {target(0, j0, n, j), target(1, j0, n, j), target(2, j0, n, j), out};
                    interleave(planes, dst + (j0 + j) * stride, ow);
                }
            }
        };
        if (into) {
            // Plane by plane: the rows a band shares with the next are still in the core's
            // own cache when it reads them again, where the other planes' bands between would
            // have pushed them out (a strip's padded planes do not fit there together).
            for (int c = 0; c < 3; ++c)
                for (int j0 = 0; j0 < r.h; j0 += kBand)
                    colourBand(c, j0, std::min(kBand, r.h - j0));
            for (int j0 = 0; j0 < r.h; j0 += kBand)
                alphaBand(j0, std::min(kBand, r.h - j0));
            return true;
        }
        for (int j0 = 0; j0 < r.h; j0 += kBand) {
            const int n = std::min(kBand, r.h - j0);
            for (int c = 0; c < 3; ++c)
                colourBand(c, j0, n);
            alphaBand(j0, n);
        }
        return true;
    }

    static void interleave(float *const planes[4], float *__restrict out, size_t n)
    {
        const float *__restrict r = planes[0], *__restrict g = planes[1], *__restrict b = planes[2],
                                *__restrict a = planes[3];
        for (size_t i = 0; i < n; ++i) {
            out[4 * i] = r[i];
            out[4 * i + 1] = g[i];
            out[4 * i + 2] = b[i];
            out[4 * i + 3] = a[i];
        }
    }

    int m_radius;
    bool m_masked;
    int m_channel;
    // The weights of the vertical and the horizontal pass (see blurWeights).
    std::vector<float> m_down, m_across;
};

// See imageByBlockMeans.
class BlockMeanNode final : public ImageNode {
public:
    BlockMeanNode(NodeRef input, int f)
        : ImageNode(QStringLiteral("BlockMean"), blocksOf(input->extent(), f), {input}), m_factor(f)
    {
        const PixelRect d = input->domain();
        setDomain(PixelRect::fromEdges(floorDiv(d.x, f), floorDiv(d.y, f), floorDiv(int64_t(d.maxX()) + f - 1, f),
                                       floorDiv(int64_t(d.maxY()) + f - 1, f)));
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        const int f = m_factor;
        const float scale = 1.0f / float(f * f);
        // One row of blocks at a time, in pieces of at most 2^20 input pixels.
        const int piece = std::max(1, int((int64_t(1) << 20) / (int64_t(f) * f)));
        for (int j = 0; j < r.h; ++j)
            for (int i0 = 0; i0 < r.w; i0 += piece) {
                const int n = std::min(piece, r.w - i0);
                const PixelRect want{(r.x + i0) * f, (r.y + j) * f, n * f, f};
                const PixelRect src = want.intersected(inputs()[0]->domain());
                float *out = dst + j * stride + ptrdiff_t(i0) * 4;
                std::memset(out, 0, size_t(n) * 4 * sizeof(float));
                if (src.isEmpty())
                    continue;
                RenderPass::Scratch block = pass.scratch(size_t(src.area()) * 4);
                inputs()[0]->evaluate(pass, src, block.data(), ptrdiff_t(src.w) * 4);
                // Each block summed row by row from its bottom-left pixel, whatever the piece.
                for (int i = 0; i < n; ++i) {
                    float acc[4] = {0, 0, 0, 0};
                    const int bx = (r.x + i0 + i) * f, by = (r.y + j) * f;
                    for (int y = std::max(by, src.y); y < std::min(by + f, src.maxY()); ++y) {
                        const float *row = block.data() + ptrdiff_t(y - src.y) * src.w * 4;
                        for (int x = std::max(bx, src.x); x < std::min(bx + f, src.maxX()); ++x)
                            for (int c = 0; c < 4; ++c)
                                acc[c] += row[ptrdiff_t(x - src.x) * 4 + c];
                    }
                    for (int c = 0; c < 4; ++c)
                        out[4 * i + c] = acc[c] * scale;
                }
            }
    }

private:
    static int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
    static Rect blocksOf(const Rect &e, int f)
    {
        if (e.isInfinite() || e.isEmpty())
            return e;
        const double x0 = std::floor(e.minX() / f), y0 = std::floor(e.minY() / f);
        return Rect(x0, y0, std::ceil(e.maxX() / f) - x0, std::ceil(e.maxY() / f) - y0);
    }

    int m_factor;
};

// See imageByEnlarging. Each output row blends two input rows once, then each pixel two
// neighbours of that blend.
class EnlargeNode final : public ImageNode {
public:
    EnlargeNode(NodeRef input, int f)
        : ImageNode(QStringLiteral("Enlarge"), scaledExtent(input->extent(), f), {input}), m_factor(f)
    {
        const PixelRect d = input->domain();
        setDomain(PixelRect::fromEdges(int64_t(d.x) * f, int64_t(d.y) * f, int64_t(d.maxX()) * f, int64_t(d.maxY()) * f));
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        using F4 = float __attribute__((vector_size(16)));
        // Output pixel f·q + k (0 ≤ k < f) has its centre at input position q + (k + ½)/f − ½:
        // between input pixels q − 1 and q for k < f/2, q and q + 1 from there on. The weights
        // depend on k alone.
        const int f = m_factor;
        thread_local std::vector<float> weight;
        thread_local std::vector<int> offset;
        weight.resize(size_t(f));
        offset.resize(size_t(f));
        for (int k = 0; k < f; ++k) {
            const double t = (k + 0.5) / f - 0.5;
            offset[size_t(k)] = t < 0 ? -1 : 0;
            weight[size_t(k)] = float(t < 0 ? t + 1 : t);
        }
        const auto split = [f](int v, int &q, int &k) {
            q = v >= 0 ? v / f : -((-v + f - 1) / f);
            k = v - q * f;
        };
        int qx0, kx0, qx1, kx1, qy0, ky0, qy1, ky1;
        split(r.x, qx0, kx0), split(r.maxX() - 1, qx1, kx1), split(r.y, qy0, ky0), split(r.maxY() - 1, qy1, ky1);
        const int x0 = qx0 + offset[size_t(kx0)], y0 = qy0 + offset[size_t(ky0)];
        const PixelRect roi{x0, y0, qx1 + offset[size_t(kx1)] + 2 - x0, qy1 + offset[size_t(ky1)] + 2 - y0};
        RenderPass::Scratch block = pass.scratch(size_t(roi.area()) * 4);
        inputs()[0]->evaluate(pass, roi, block.data(), ptrdiff_t(roi.w) * 4);
        thread_local std::vector<F4> blend;
        blend.resize(size_t(roi.w));
        for (int j = 0; j < r.h; ++j) {
            int qy, ky;
            split(r.y + j, qy, ky);
            const float ty = weight[size_t(ky)];
            const float *below = block.data() + ptrdiff_t(qy + offset[size_t(ky)] - y0) * roi.w * 4, *above = below + roi.w * 4;
            for (int i = 0; i < roi.w; ++i) {
                F4 p0, p1;
                std::memcpy(&p0, below + 4 * i, sizeof p0);
                std::memcpy(&p1, above + 4 * i, sizeof p1);
                blend[size_t(i)] = p0 + (p1 - p0) * ty;
            }
            float *out = dst + j * stride;
            int q = qx0, k = kx0;
            for (int i = 0; i < r.w; ++i) {
                const F4 *p = blend.data() + (q + offset[size_t(k)] - x0);
                const F4 v = p[0] + (p[1] - p[0]) * weight[size_t(k)];
                std::memcpy(out + 4 * i, &v, sizeof v);
                if (++k == f)
                    k = 0, ++q;
            }
        }
    }

private:
    static Rect scaledExtent(const Rect &e, int f)
    {
        if (e.isInfinite() || e.isEmpty())
            return e;
        return Rect(e.x * f, e.y * f, e.width * f, e.height * f);
    }

    int m_factor;
};

// Lanczos-3 weights for one output coordinate along one axis.
struct Taps {
    int first = 0;
    std::vector<float> weights;
};

double lanczos3(double t)
{
    t = std::abs(t);
    if (t < 1e-12)
        return 1.0;
    if (t >= 3.0)
        return 0.0;
    const double pt = M_PI * t;
    return 3.0 * std::sin(pt) * std::sin(pt / 3.0) / (pt * pt);
}

Taps tapsFor(int outputIndex, double scale)
{
    const double filterScale = std::min(1.0, scale);
    const double support = 3.0 / filterScale;
    const double u = (outputIndex + 0.5) / scale; // source position of the output centre
    Taps taps;
    taps.first = int(std::ceil(u - 0.5 - support));
    const int last = int(std::floor(u - 0.5 + support));
    double sum = 0;
    std::vector<double> w;
    for (int i = taps.first; i <= last; ++i) {
        w.push_back(lanczos3((i + 0.5 - u) * filterScale));
        sum += w.back();
    }
    for (double v : w)
        taps.weights.push_back(float(sum != 0 ? v / sum : 0));
    return taps;
}

class LanczosScaleNode final : public ImageNode {
public:
    LanczosScaleNode(NodeRef input, double sx, double sy)
        : ImageNode(QStringLiteral("LanczosScale"), scaled(input->extent(), sx, sy), {input}), m_sx(sx), m_sy(sy)
    {
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        std::vector<Taps> cols(size_t(r.w)), rows(size_t(r.h));
        int64_t cx0 = INT64_MAX, cx1 = INT64_MIN, cy0 = INT64_MAX, cy1 = INT64_MIN;
        for (int i = 0; i < r.w; ++i) {
            cols[size_t(i)] = tapsFor(r.x + i, m_sx);
            cx0 = std::min<int64_t>(cx0, cols[size_t(i)].first);
            cx1 = std::max<int64_t>(cx1, cols[size_t(i)].first + int64_t(cols[size_t(i)].weights.size()));
        }
        for (int j = 0; j < r.h; ++j) {
            rows[size_t(j)] = tapsFor(r.y + j, m_sy);
            cy0 = std::min<int64_t>(cy0, rows[size_t(j)].first);
            cy1 = std::max<int64_t>(cy1, rows[size_t(j)].first + int64_t(rows[size_t(j)].weights.size()));
        }
        const PixelRect roi = PixelRect::fromEdges(cx0, cy0, cx1, cy1);
        if (roi.isEmpty() || roi.area() > (int64_t(1) << 25)) {
            pixelrows::zero(dst, stride, r.w, r.h);
            return;
        }
        const size_t rw = size_t(roi.w) * 4;
        RenderPass::Scratch in = pass.scratch(rw * size_t(roi.h));
        inputs()[0]->evaluate(pass, roi, in.data(), ptrdiff_t(rw));

        // Horizontal pass: every source row of the region, output columns.
        const size_t ow = size_t(r.w) * 4;
        RenderPass::Scratch tmp = pass.scratch(ow * size_t(roi.h));
        for (int j = 0; j < roi.h; ++j) {
            const float *src = in.data() + size_t(j) * rw;
            float *acc = tmp.data() + size_t(j) * ow;
            for (int i = 0; i < r.w; ++i) {
                const Taps &t = cols[size_t(i)];
                const float *p = src + ptrdiff_t(t.first - roi.x) * 4;
                float s[4] = {0, 0, 0, 0};
                for (size_t k = 0; k < t.weights.size(); ++k)
                    for (int c = 0; c < 4; ++c)
                        s[c] += t.weights[k] * p[4 * k + size_t(c)];
                std::memcpy(acc + 4 * size_t(i), s, sizeof s);
            }
        }
        // Vertical pass into the output.
        for (int j = 0; j < r.h; ++j) {
            const Taps &t = rows[size_t(j)];
            float *out = dst + j * stride;
            std::memset(out, 0, ow * sizeof(float));
            for (size_t k = 0; k < t.weights.size(); ++k)
                addScaled(out, tmp.data() + size_t(t.first - roi.y + int(k)) * ow, t.weights[k], ow);
        }
    }

private:
    static Rect scaled(const Rect &e, double sx, double sy)
    {
        if (e.isInfinite())
            return Rect::infinite();
        return {e.x * sx, e.y * sy, e.width * sx, e.height * sy};
    }

    double m_sx, m_sy;
};

} // namespace

Image imageByResamplingTransform(const NodeRef &node, const AffineTransform &t)
{
    return Image(std::make_shared<TransformNode>(node, t));
}

Image imageByBlockMeans(const NodeRef &node, int f)
{
    return Image(std::make_shared<BlockMeanNode>(node, f));
}

Image imageByEnlarging(const NodeRef &node, int f)
{
    return Image(std::make_shared<EnlargeNode>(node, f));
}

Image Image::imageByApplyingGaussianBlur(double sigma) const
{
    if (!m_node)
        return {};
    if (!(sigma > 0) || !std::isfinite(sigma))
        return *this;
    // Beyond this the kernel would be wider than any frame the program makes.
    sigma = std::min(sigma, 2000.0);
    const int radius = int(std::ceil(3 * sigma));
    // A Gaussian too narrow to give a neighbour any weight a float holds leaves the picture as
    // it is.
    if (float(gaussianWeights(sigma, 1)[1]) == 0.0f)
        return *this;
    if (m_node->domain().isEmpty())
        return emptyImage();
    if (sigma <= kWidestExactSigma)
        return Image(std::make_shared<GaussianBlurNode>(m_node, sigma, radius));
    const int f = 1 << int(std::ceil(std::log2(sigma / kWidestExactSigma)));
    const double rest = std::sqrt(sigma * sigma - f * f / 4.0) / f;
    const NodeRef small = imageByBlockMeans(m_node, f).node();
    // The small kernel reaches 3σ of the picture, as the exact one does (a little more than 3
    // of its own deviations), so that nothing the exact blur shows is cut off.
    const NodeRef blurred = std::make_shared<GaussianBlurNode>(small, rest, int(std::ceil(3 * sigma / f)));
    // The extent of the exact blur, which the enlarged blocks may overhang.
    return imageByEnlarging(blurred, f).imageByCroppingToRect(m_node->extent().insetBy(-radius, -radius));
}

Image imageByBlendingGaussianBlurByRows(const NodeRef &node, double sigma, const NodeRef &mask, int channel)
{
    if (!node || !mask || (channel != 1 && channel != 3) || !(sigma > 0) || !(sigma <= kWidestExactSigma))
        return {};
    if (float(gaussianWeights(sigma, 1)[1]) == 0.0f || node->domain().isEmpty())
        return {};
    return Image(std::make_shared<GaussianBlurNode>(node, sigma, int(std::ceil(3 * sigma)), mask, channel));
}

Image Image::imageByApplyingLanczosScale(double scale, double aspectRatio) const
{
    if (!m_node)
        return {};
    const double sx = scale * aspectRatio, sy = scale;
    if (!(sx > 0) || !(sy > 0) || !std::isfinite(sx) || !std::isfinite(sy) || m_node->domain().isEmpty())
        return emptyImage();
    if (sx == 1 && sy == 1)
        return *this;
    return Image(std::make_shared<LanczosScaleNode>(m_node, sx, sy));
}
