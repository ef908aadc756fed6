#include "PixelBufferIO.h"

#include "KernelMath.h"
#include "WideFloats.h"

#include <QString>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define OMBREL_HAVE_F16C_DISPATCH 1
#endif

namespace {

// ---------------------------------------------------------------------------------------
// Half floats

uint16_t floatToHalfScalar(float f)
{
    uint32_t x;
    std::memcpy(&x, &f, 4);
    const uint32_t sign = (x >> 16) & 0x8000u;
    const uint32_t absx = x & 0x7fffffffu;
    if (absx >= 0x7f800000u) // infinity or NaN (kept a quiet NaN)
        return uint16_t(sign | 0x7c00u | (absx > 0x7f800000u ? 0x200u : 0u));
    if (absx >= 0x47800000u) // 65536 and above: beyond the largest half
        return uint16_t(sign | 0x7c00u);
    if (absx < 0x38800000u) { // below 2^-14: a subnormal half (or zero)
        float v;
        std::memcpy(&v, &absx, 4);
        // Units of 2^-24, rounded to nearest even; 1024 lands on the smallest normal.
        return uint16_t(sign | uint32_t(std::nearbyint(v * 16777216.0f)));
    }
    const uint32_t mant = absx & 0x7fffffu;
    const uint32_t exp = (absx >> 23) - 127u + 15u;
    uint32_t h = (exp << 10) | (mant >> 13);
    const uint32_t rest = mant & 0x1fffu;
    if (rest > 0x1000u || (rest == 0x1000u && (h & 1u)))
        ++h; // a carry moves into the exponent, as it should
    return uint16_t(sign | h);
}

float halfToFloatScalar(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000u) << 16;
    const uint32_t exp = (h >> 10) & 0x1fu;
    const uint32_t mant = h & 0x3ffu;
    uint32_t x;
    if (exp == 0) {
        const float v = float(mant) * (1.0f / 16777216.0f);
        std::memcpy(&x, &v, 4);
        x |= sign;
    } else if (exp == 31) {
        x = sign | 0x7f800000u | (mant << 13);
    } else {
        x = sign | ((exp - 15u + 127u) << 23) | (mant << 13);
    }
    float f;
    std::memcpy(&f, &x, 4);
    return f;
}

#ifdef OMBREL_HAVE_F16C_DISPATCH
__attribute__((target("f16c,avx"))) void halfToFloatF16C(const uint16_t *src, float *dst, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        _mm256_storeu_ps(dst + i, _mm256_cvtph_ps(h));
    }
    for (; i < n; ++i)
        dst[i] = halfToFloatScalar(src[i]);
}

__attribute__((target("f16c,avx"))) void floatToHalfF16C(const float *src, uint16_t *dst, size_t n)
{
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m128i h = _mm256_cvtps_ph(_mm256_loadu_ps(src + i), _MM_FROUND_TO_NEAREST_INT);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), h);
    }
    for (; i < n; ++i)
        dst[i] = floatToHalfScalar(src[i]);
}

bool hasF16C()
{
    static const bool has = __builtin_cpu_supports("f16c") && __builtin_cpu_supports("avx");
    return has;
}
#endif

void halfToFloat(const uint16_t *src, float *dst, size_t n)
{
#ifdef OMBREL_HAVE_F16C_DISPATCH
    if (hasF16C())
        return halfToFloatF16C(src, dst, n);
#endif
    for (size_t i = 0; i < n; ++i)
        dst[i] = halfToFloatScalar(src[i]);
}

void floatToHalf(const float *src, uint16_t *dst, size_t n)
{
#ifdef OMBREL_HAVE_F16C_DISPATCH
    if (hasF16C())
        return floatToHalfF16C(src, dst, n);
#endif
    for (size_t i = 0; i < n; ++i)
        dst[i] = floatToHalfScalar(src[i]);
}

// ---------------------------------------------------------------------------------------
// 8-bit packed

const std::array<float, 256> &byteToFloat()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[i] = float(i) / 255.0f;
        return t;
    }();
    return table;
}

inline uint8_t toByte(float v)
{
    // Written as max/min the compiler turns it into vector instructions; the operand order
    // sends NaN to 0.
    const float s = v * 255.0f + 0.5f;
    const float c = std::min(std::max(0.0f, s), 255.0f);
    return uint8_t(int(c));
}

// Four pixels at a time; returns how many pixels it read. The division is the table's own
// (i / 255 rounded once), so both paths give the same bits.
int readBGRAFast(const uint8_t *in, float *out, int width)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128 k255 = _mm_set1_ps(255.0f);
    auto store = [&](__m128i bgra32, float *p) {
        const __m128 v = _mm_div_ps(_mm_cvtepi32_ps(bgra32), k255);
        _mm_storeu_ps(p, _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 1, 2)));
    };
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 4 * x));
        const __m128i lo = _mm_unpacklo_epi8(px, zero), hi = _mm_unpackhi_epi8(px, zero);
        store(_mm_unpacklo_epi16(lo, zero), out + 4 * x);
        store(_mm_unpackhi_epi16(lo, zero), out + 4 * x + 4);
        store(_mm_unpacklo_epi16(hi, zero), out + 4 * x + 8);
        store(_mm_unpackhi_epi16(hi, zero), out + 4 * x + 12);
    }
    return x;
#else
    (void)in;
    (void)out;
    (void)width;
    return 0;
#endif
}

// Four pixels at a time; returns how many pixels it wrote. SSE2 is part of x86-64.
int writeBGRAFast(const float *in, uint8_t *out, int width)
{
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    const __m128 zero = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
    auto pixel = [&](const float *p) {
        const __m128 v = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(p), scale), half);
        // max(v, 0) yields 0 for NaN (the second operand wins).
        const __m128 c = _mm_min_ps(_mm_max_ps(v, zero), top);
        return _mm_cvttps_epi32(_mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 1, 2)));
    };
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i lo = _mm_packs_epi32(pixel(in + 4 * x), pixel(in + 4 * x + 4));
        const __m128i hi = _mm_packs_epi32(pixel(in + 4 * x + 8), pixel(in + 4 * x + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4 * x), _mm_packus_epi16(lo, hi));
    }
    return x;
#else
    (void)in;
    (void)out;
    (void)width;
    return 0;
#endif
}

// ---------------------------------------------------------------------------------------
// Y'CbCr

struct Matrix
{
    float kr, kb;
};

Matrix matrixOf(const PixelBuffer &buffer)
{
    // Looked up for every piece a render reads or writes (hundreds a frame): the key is made
    // once, and the tag nearly every movie has is tried first.
    static const QString key = QString::fromLatin1(kCVImageBufferYCbCrMatrixKey);
    const QString tag = buffer.attachment(key).toString();
    auto is = [&](const char *t) { return tag.compare(QLatin1String(t), Qt::CaseInsensitive) == 0; };
    constexpr Matrix rec709{0.2126f, 0.0722f};
    if (is(kCVImageBufferYCbCrMatrix_ITU_R_709_2))
        return rec709;
    if (is(kCVImageBufferYCbCrMatrix_ITU_R_2020))
        return {0.2627f, 0.0593f};
    if (is(kCVImageBufferYCbCrMatrix_ITU_R_601_4))
        return {0.299f, 0.114f};
    if (is(kCVImageBufferYCbCrMatrix_SMPTE_240M_1995))
        return {0.212f, 0.087f};
    return rec709; // also when the tag is absent or unknown
}

// Code values of one bi-planar layout: sample type, bits kept in the top of each word,
// and the range.
struct YCbCrLayout
{
    int bits;       // 8 or 10
    int shift;      // position of the value in its storage word
    float yBlack, yRange, cZero, cRange;
};

YCbCrLayout layoutOf(const PixelBuffer::FormatDescription &d)
{
    if (d.bitsPerComponent == 10)
        return {10, 6, 64.0f, 876.0f, 512.0f, 896.0f};
    if (d.videoRange)
        return {8, 0, 16.0f, 219.0f, 128.0f, 224.0f};
    return {8, 0, 0.0f, 255.0f, 128.0f, 255.0f};
}

// The passes of a Y'CbCr row, each a plain loop over arrays that the compiler turns into
// vector instructions (a per-pixel table and parity test did not vectorise and cost twice
// the BGRA read). The arithmetic is the same as the per-pixel form, so the values are too.

// Codes → normalised values: (code − offset) / range.
template<typename T>
OMBREL_VECTOR_CLONES void codesToValues(const T *__restrict codes, int shift, int mask, float offset, float range,
                                        float *__restrict out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = (float((codes[i] >> shift) & mask) - offset) / range;
}

// The same values from a row of Cb codes and one of Cr, as pairs (Cb, Cr) of values.
OMBREL_VECTOR_CLONES void pairsToValues(const uint8_t *__restrict cb, const uint8_t *__restrict cr, float offset,
                                        float range, float *__restrict out, int pairs)
{
    for (int j = 0; j < pairs; ++j) {
        out[2 * j] = (float(cb[j]) - offset) / range;
        out[2 * j + 1] = (float(cr[j]) - offset) / range;
    }
}

// Chroma of two rows (pairs of Cb, Cr), three parts of the nearer to one of the farther.
OMBREL_VECTOR_CLONES void blendChromaRows(const float *__restrict nearer, const float *__restrict farther,
                                          float *__restrict out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = 0.75f * nearer[i] + 0.25f * farther[i];
}

// Chroma pairs (Cb, Cr) per column pair → Cb and Cr per column: even columns take their
// pair, odd ones the mean of their pair and the next.
OMBREL_VECTOR_CLONES void spreadChroma(const float *__restrict pairs, float *__restrict cb, float *__restrict cr,
                                       int pairCount)
{
    for (int j = 0; j < pairCount; ++j) {
        const float b0 = pairs[2 * j], r0 = pairs[2 * j + 1], b1 = pairs[2 * j + 2], r1 = pairs[2 * j + 3];
        cb[2 * j] = b0 + (b1 - b0) * 0.0f;
        cr[2 * j] = r0 + (r1 - r0) * 0.0f;
        cb[2 * j + 1] = b0 + (b1 - b0) * 0.5f;
        cr[2 * j + 1] = r0 + (r1 - r0) * 0.5f;
    }
}

struct ToRGB
{
    float crToR, cbToG, crToG, cbToB;
};

OMBREL_VECTOR_CLONES void yCbCrToRGBA(const float *__restrict y, const float *__restrict cb, const float *__restrict cr,
                                      ToRGB k, float *__restrict out, int n)
{
    for (int i = 0; i < n; ++i) {
        out[4 * i] = y[i] + k.crToR * cr[i];
        out[4 * i + 1] = y[i] - k.cbToG * cb[i] - k.crToG * cr[i];
        out[4 * i + 2] = y[i] + k.cbToB * cb[i];
        out[4 * i + 3] = 1.0f;
    }
}

OMBREL_VECTOR_CLONES void yCbCrToPlanes(const float *__restrict y, const float *__restrict cb,
                                        const float *__restrict cr, ToRGB k, float *__restrict r, float *__restrict g,
                                        float *__restrict b, int n)
{
    for (int i = 0; i < n; ++i) {
        r[i] = y[i] + k.crToR * cr[i];
        g[i] = y[i] - k.cbToG * cb[i] - k.crToG * cr[i];
        b[i] = y[i] + k.cbToB * cb[i];
    }
}

struct ToYCbCr
{
    float kr, kg, kb, toCb, toCr;
};

struct Coding
{
    int shift;
    float maxCode, yBlack, yRange, cZero, cRange;
};

#if defined(OMBREL_HAVE_WIDE_FLOATS)
#define OMBREL_HAVE_AVX512_ROWS 1

// Whether every code of a layout gives through wideio::values the value codesToValues gives it.
bool quotientsByProduct(const YCbCrLayout &l)
{
    auto exact = [&l](float offset, float range) {
        const float inverse = 1.0f / range;
        for (int code = 0; code < (1 << l.bits); ++code) {
            const float k = float(code) - offset, q = k * inverse;
            if (std::fma(std::fma(-q, range, k), inverse, q) != k / range)
                return false;
        }
        return true;
    };
    return exact(l.yBlack, l.yRange) && exact(l.cZero, l.cRange);
}

// The same, worked out once for each layout.
bool layoutTakesWideRows(const YCbCrLayout &l)
{
    static const bool tenBit = quotientsByProduct({10, 6, 64.0f, 876.0f, 512.0f, 896.0f}),
                      video = quotientsByProduct({8, 0, 16.0f, 219.0f, 128.0f, 224.0f}),
                      full = quotientsByProduct({8, 0, 0.0f, 255.0f, 128.0f, 255.0f});
    if (l.bits == 10)
        return tenBit && l.yBlack == 64.0f && l.yRange == 876.0f && l.cZero == 512.0f && l.cRange == 896.0f;
    if (l.yBlack == 16.0f)
        return video && l.yRange == 219.0f && l.cZero == 128.0f && l.cRange == 224.0f;
    return full && l.yBlack == 0.0f && l.yRange == 255.0f && l.cZero == 128.0f && l.cRange == 255.0f;
}


// Sixteen values at a time over the Y'CbCr rows, with the arithmetic of the loops above, in
// their order, so that every value has the same bits (see WideFloats.h).
namespace wideio {

using wide::add;
using wide::kAll;
using wide::mul;
using wide::sub;

// Sixteen codes as 32-bit integers, their value bits only.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512i codes(const uint8_t *p, int, int)
{
    return _mm512_maskz_cvtepu8_epi32(__mmask16(0xFFFF), _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
}
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512i codes(const uint16_t *p, int shift, int mask)
{
    const __m512i words = _mm512_maskz_cvtepu16_epi32(__mmask16(0xFFFF), _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)));
    return _mm512_and_si512(_mm512_maskz_srli_epi32(__mmask16(0xFFFF), words, unsigned(shift)), _mm512_set1_epi32(mask));
}

// (code − offset) / range as codesToValues gives it, without a division: the difference k
// is a whole number, q = k × (1 / range) is at most a unit of the last place off the
// quotient, the fused k − q × range is q's exact remainder, and q + remainder × (1 / range)
// rounds to the correctly rounded quotient, which is what the float division gives. That
// last step is checked for every code a layout has before its rows take this way (see
// quotientsByProduct).
struct Scale {
    __m512 offset, range, inverse;
};
[[gnu::target("avx512f"), gnu::always_inline]] inline Scale scaleOf(float offset, float range)
{
    return {_mm512_set1_ps(offset), _mm512_set1_ps(range), _mm512_set1_ps(1.0f / range)};
}
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512 values(__m512i c, const Scale &s)
{
    const __m512 k = sub(_mm512_maskz_cvtepi32_ps(kAll, c), s.offset);
    const __m512 q = mul(k, s.inverse);
    return _mm512_fmadd_ps(_mm512_fnmadd_ps(q, s.range, k), s.inverse, q);
}

// A value's code as codeOf gives it: max(s, 0) takes 0 for NaN (its second operand wins).
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512i codesOf(__m512 v, __m512 range, __m512 offset,
                                                                     __m512 maxCode)
{
    const __m512 s = add(add(mul(v, range), offset), _mm512_set1_ps(0.5f));
    return _mm512_maskz_cvttps_epi32(__mmask16(0xFFFF), _mm512_maskz_min_ps(__mmask16(0xFFFF), _mm512_maskz_max_ps(__mmask16(0xFFFF), s, _mm512_setzero_ps()), maxCode));
}
[[gnu::target("avx512f"), gnu::always_inline]] inline void store(uint8_t *p, __m512i c, int)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm512_maskz_cvtepi32_epi8(__mmask16(0xFFFF), c));
}
[[gnu::target("avx512f"), gnu::always_inline]] inline void store(uint16_t *p, __m512i c, int shift)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), _mm512_maskz_cvtepi32_epi16(__mmask16(0xFFFF), _mm512_maskz_slli_epi32(__mmask16(0xFFFF), c, unsigned(shift))));
}

// codesToValues over n codes; returns how many it did (a multiple of sixteen).
template<typename T>
[[gnu::target("avx512f")]] int codesToValues(const T *codes, int shift, int mask, float offset, float range, float *out,
                                             int n)
{
    const Scale s = scaleOf(offset, range);
    int i = 0;
    for (; i + 16 <= n; i += 16)
        _mm512_storeu_ps(out + i, values(wideio::codes(codes + i, shift, mask), s));
    return i;
}

// pairsToValues over sixteen pairs at a time; returns how many pairs it did.
[[gnu::target("avx512f")]] int pairsToValues(const uint8_t *cb, const uint8_t *cr, float offset, float range,
                                             float *out, int pairs)
{
    const Scale s = scaleOf(offset, range);
    int j = 0;
    for (; j + 16 <= pairs; j += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cb + j));
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i *>(cr + j));
        _mm512_storeu_ps(out + 2 * j, values(_mm512_maskz_cvtepu8_epi32(__mmask16(0xFFFF), _mm_unpacklo_epi8(b, r)), s));
        _mm512_storeu_ps(out + 2 * j + 16,
                         values(_mm512_maskz_cvtepu8_epi32(__mmask16(0xFFFF), _mm_unpackhi_epi8(b, r)), s));
    }
    return j;
}

// How far ahead of its stores a row asks for the lines it will write: eight lines.
constexpr int kStoreAhead = 512;

// Asks for the line `kStoreAhead` bytes past p, to be written.
[[gnu::target("prfchw"), gnu::always_inline]] inline void writeAhead(const void *p)
{
    _mm_prefetch(static_cast<const char *>(p) + kStoreAhead, _MM_HINT_ET0);
}

// blendChromaRows over sixteen values at a time.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512 blended(const float *nearer, const float *farther)
{
    return add(mul(_mm512_set1_ps(0.75f), _mm512_loadu_ps(nearer)),
               mul(_mm512_set1_ps(0.25f), _mm512_loadu_ps(farther)));
}

// blendChromaRows over sixteen values at a time; returns how many it did.
[[gnu::target("avx512f")]] int blendChroma(const float *nearer, const float *farther, float *out, int n)
{
    int i = 0;
    for (; i + 16 <= n; i += 16)
        _mm512_storeu_ps(out + i, blended(nearer + i, farther + i));
    return i;
}

// Pixels of a row from their luma codes and the chroma pairs of its two chroma rows, as
// blendChromaRows, spreadChroma and yCbCrToPlanes make them: pixel i uses the blended pairs
// of spread column i + offset (the pair at half of it and the next, half-way for an odd
// column). The rows are blended here, sixteen values at a time as they are used, so the
// blended row is never stored and loaded again. `nearer` and `farther` hold at least 16
// readable floats past the last pair used. Returns how many pixels it did (a multiple of
// sixteen).
template<typename T>
[[gnu::target("avx512f,prfchw")]] int pixelsToPlanes(const T *luma, int shift, int mask, float yBlack,
                                                     float yRange, const float *nearer, const float *farther,
                                                     int offset, ToRGB k, float *r, float *g, float *b, int n)
{
    const Scale s = scaleOf(yBlack, yRange);
    // Lane l is spread column offset + l of the chunk: pair (offset + l) / 2 from the chunk's.
    alignas(64) int lowCb[16];
    alignas(64) float weight[16];
    for (int l = 0; l < 16; ++l) {
        lowCb[l] = 2 * ((offset + l) >> 1);
        weight[l] = ((offset + l) & 1) ? 0.5f : 0.0f;
    }
    const __m512i cbLow = _mm512_load_si512(lowCb), step = _mm512_set1_epi32(1), pair = _mm512_set1_epi32(2);
    const __m512i crLow = _mm512_add_epi32(cbLow, step), cbHigh = _mm512_add_epi32(cbLow, pair),
                  crHigh = _mm512_add_epi32(crLow, pair);
    const __m512 w = _mm512_load_ps(weight);
    const __m512 crToR = _mm512_set1_ps(k.crToR), cbToG = _mm512_set1_ps(k.cbToG), crToG = _mm512_set1_ps(k.crToG),
                 cbToB = _mm512_set1_ps(k.cbToB);
    int i = 0;
    // The chunk's first spread column is even: its pairs start at float i of the row's, and
    // the next chunk's first sixteen are this one's last.
    __m512 p0 = n >= 16 ? blended(nearer, farther) : _mm512_setzero_ps();
    for (; i + 16 <= n; i += 16) {
        const __m512 p1 = blended(nearer + i + 16, farther + i + 16);
        // The planes are larger than the processor's nearer caches for a tall strip: each
        // line is asked for ahead, for writing, or the stores wait on its coming in.
        writeAhead(r + i), writeAhead(g + i), writeAhead(b + i);
        const __m512 b0 = _mm512_permutex2var_ps(p0, cbLow, p1), b1 = _mm512_permutex2var_ps(p0, cbHigh, p1);
        const __m512 r0 = _mm512_permutex2var_ps(p0, crLow, p1), r1 = _mm512_permutex2var_ps(p0, crHigh, p1);
        const __m512 cb = add(b0, mul(sub(b1, b0), w)), cr = add(r0, mul(sub(r1, r0), w));
        const __m512 y = values(wideio::codes(luma + i, shift, mask), s);
        _mm512_storeu_ps(r + i, add(y, mul(crToR, cr)));
        _mm512_storeu_ps(g + i, sub(sub(y, mul(cbToG, cb)), mul(crToG, cr)));
        _mm512_storeu_ps(b + i, add(y, mul(cbToB, cb)));
        p0 = p1;
    }
    return i;
}

// The luma of sixteen pixels, as lumaRowPlanes sums it.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512 lumaOf(__m512 r, __m512 g, __m512 b, const __m512 (&k)[3])
{
    return add(add(mul(k[0], r), mul(k[1], g)), mul(k[2], b));
}

// lumaRowPlanes over sixteen pixels at a time; returns how many it did.
template<typename T>
[[gnu::target("avx512f")]] int lumaFromPlanes(const float *r, const float *g, const float *b, T *out, ToYCbCr m,
                                              Coding c, int width)
{
    const __m512 k[3] = {_mm512_set1_ps(m.kr), _mm512_set1_ps(m.kg), _mm512_set1_ps(m.kb)};
    const __m512 range = _mm512_set1_ps(c.yRange), offset = _mm512_set1_ps(c.yBlack), top = _mm512_set1_ps(c.maxCode);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m512 y = lumaOf(_mm512_loadu_ps(r + x), _mm512_loadu_ps(g + x), _mm512_loadu_ps(b + x), k);
        store(out + x, codesOf(y, range, offset, top), c.shift);
    }
    return x;
}

// Sixteen 2 × 2 blocks of a plane, from 32 columns of its two rows: ((top left + top right)
// + bottom left) + bottom right.
[[gnu::target("avx512f"), gnu::always_inline]] inline __m512 blockSum(__m512 a0, __m512 a1, __m512 b0, __m512 b1,
                                                                      __m512i even, __m512i odd)
{
    return add(add(add(_mm512_permutex2var_ps(a0, even, a1), _mm512_permutex2var_ps(a0, odd, a1)),
                   _mm512_permutex2var_ps(b0, even, b1)),
               _mm512_permutex2var_ps(b0, odd, b1));
}

// A pair of rows over sixteen blocks (32 columns) at a time: the luma of both rows as
// lumaRowPlanes gives it and their chroma as chromaRowPlanes does, each value of the planes
// loaded once for both. Returns how many blocks it did.
template<typename T>
[[gnu::target("avx512f,prfchw")]] int rowPairFromPlanes(const float *r0, const float *g0, const float *b0,
                                                        const float *r1, const float *g1, const float *b1, T *luma0,
                                                        T *luma1, T *out, ToYCbCr m, Coding c, int pairs)
{
    alignas(64) int evens[16], odds[16], firstPairs[16], lastPairs[16];
    for (int l = 0; l < 16; ++l) {
        evens[l] = 2 * l, odds[l] = 2 * l + 1;
        firstPairs[l] = (l >> 1) + ((l & 1) ? 16 : 0);
        lastPairs[l] = firstPairs[l] + 8;
    }
    const __m512i even = _mm512_load_si512(evens), odd = _mm512_load_si512(odds);
    const __m512i first = _mm512_load_si512(firstPairs), last = _mm512_load_si512(lastPairs);
    const __m512 quarter = _mm512_set1_ps(0.25f);
    const __m512 k[3] = {_mm512_set1_ps(m.kr), _mm512_set1_ps(m.kg), _mm512_set1_ps(m.kb)};
    const __m512 toCb = _mm512_set1_ps(m.toCb), toCr = _mm512_set1_ps(m.toCr), top = _mm512_set1_ps(c.maxCode);
    const __m512 yRange = _mm512_set1_ps(c.yRange), yOffset = _mm512_set1_ps(c.yBlack);
    const __m512 cRange = _mm512_set1_ps(c.cRange), cOffset = _mm512_set1_ps(c.cZero);
    int j = 0;
    for (; j + 16 <= pairs; j += 16) {
        const int x = 2 * j;
        writeAhead(luma0 + x), writeAhead(luma1 + x), writeAhead(out + x);
        const __m512 ra0 = _mm512_loadu_ps(r0 + x), ra1 = _mm512_loadu_ps(r0 + x + 16);
        const __m512 ga0 = _mm512_loadu_ps(g0 + x), ga1 = _mm512_loadu_ps(g0 + x + 16);
        const __m512 ba0 = _mm512_loadu_ps(b0 + x), ba1 = _mm512_loadu_ps(b0 + x + 16);
        const __m512 rb0 = _mm512_loadu_ps(r1 + x), rb1 = _mm512_loadu_ps(r1 + x + 16);
        const __m512 gb0 = _mm512_loadu_ps(g1 + x), gb1 = _mm512_loadu_ps(g1 + x + 16);
        const __m512 bb0 = _mm512_loadu_ps(b1 + x), bb1 = _mm512_loadu_ps(b1 + x + 16);
        store(luma0 + x, codesOf(lumaOf(ra0, ga0, ba0, k), yRange, yOffset, top), c.shift);
        store(luma0 + x + 16, codesOf(lumaOf(ra1, ga1, ba1, k), yRange, yOffset, top), c.shift);
        store(luma1 + x, codesOf(lumaOf(rb0, gb0, bb0, k), yRange, yOffset, top), c.shift);
        store(luma1 + x + 16, codesOf(lumaOf(rb1, gb1, bb1, k), yRange, yOffset, top), c.shift);
        const __m512 r = mul(quarter, blockSum(ra0, ra1, rb0, rb1, even, odd));
        const __m512 g = mul(quarter, blockSum(ga0, ga1, gb0, gb1, even, odd));
        const __m512 b = mul(quarter, blockSum(ba0, ba1, bb0, bb1, even, odd));
        const __m512 y = lumaOf(r, g, b, k);
        const __m512i cb = codesOf(mul(sub(b, y), toCb), cRange, cOffset, top);
        const __m512i cr = codesOf(mul(sub(r, y), toCr), cRange, cOffset, top);
        store(out + x, _mm512_permutex2var_epi32(cb, first, cr), c.shift);
        store(out + x + 16, _mm512_permutex2var_epi32(cb, last, cr), c.shift);
    }
    return j;
}

} // namespace wideio
#endif

// Where a Y'CbCr read puts its rows: interleaved RGBA at `dst`, or planes when `red` is set.
struct YCbCrOut
{
    float *dst = nullptr;
    float *red = nullptr, *green = nullptr, *blue = nullptr;
    ptrdiff_t stride = 0; // floats from one row to the next, either way
};

template<typename T>
void readYCbCr(const PixelBuffer &buffer, const YCbCrLayout &l, int firstColumn, int columnCount, int firstRow,
               int rowCount, const YCbCrOut &to)
{
    const Matrix m = matrixOf(buffer);
    const float kg = 1.0f - m.kr - m.kb;
    const ToRGB k{2.0f * (1.0f - m.kr), 2.0f * m.kb * (1.0f - m.kb) / kg, 2.0f * m.kr * (1.0f - m.kr) / kg,
                  2.0f * (1.0f - m.kb)};

    const int cw = buffer.widthOfPlane(1);
    const int ch = buffer.heightOfPlane(1);
    const auto *yBase = static_cast<const uint8_t *>(buffer.baseAddressOfPlane(0));
    // A decoder's picture with its chroma apart is read from its Cb and Cr planes as they
    // are: asking for its interleaved plane would have one made.
    const PixelBuffer::ChromaPlanes *apart = sizeof(T) == 1 ? buffer.chromaPlanes() : nullptr;
    const auto *cBase = apart ? nullptr : static_cast<const uint8_t *>(buffer.baseAddressOfPlane(1));
    const size_t yStride = buffer.bytesPerRowOfPlane(0);
    const size_t cStride = buffer.bytesPerRowOfPlane(1);
    const int mask = (1 << l.bits) - 1;

    // The chroma pairs the columns use: those of columns first/2 … last/2 and the next,
    // which past the last pair repeats it so the horizontal step never reads past the end.
    const int lastColumn = firstColumn + columnCount - 1;
    const int firstPair = firstColumn >> 1;
    const int pairs = (lastColumn >> 1) + 2 - firstPair;
    const int realPairs = std::min(pairs, cw - firstPair);
    // Columns from the first pair's even column: the request starts one in when it is odd.
    const int offset = firstColumn - 2 * firstPair;
    const int spread = pairs - 1; // pairs whose two columns are produced

    // The rows' scratch is kept from call to call rather than made and cleared each time: a
    // render reads a frame in many small pieces (hundreds of calls a frame), and clearing a
    // fresh row's worth each time cost more than the reading. Each chroma row serves four
    // luma rows and is made values once, into one of three rows kept in turn (rows j − 1, j
    // and j + 1 are all a pair of luma rows uses, and they fall in different ones), so the
    // values stay in the nearest cache while they are used rather than a whole strip's
    // chroma being made values first. Each values row ends with the repeated last pair and
    // room for the wide path's last loads; the blended pairs of the columns the wide path
    // leaves are made apart.
    const size_t valuesFloats = size_t(pairs) * 2 + 32;
    constexpr int kValuesRows = 3;
    thread_local std::vector<float> scratch;
    const size_t needed = valuesFloats * (kValuesRows + 1) + size_t(spread) * 4 + size_t(columnCount);
    if (scratch.size() < needed)
        scratch.resize(needed);
    float *chroma = scratch.data() + valuesFloats * kValuesRows;
    float *cb = chroma + valuesFloats;
    float *cr = cb + size_t(spread) * 2;
    float *y = cr + size_t(spread) * 2;
    const int chromaFloats = 2 * realPairs;
#if defined(OMBREL_HAVE_AVX512_ROWS)
    const bool wideRows = wide::available() && layoutTakesWideRows(l);
#endif
    int madeRow[kValuesRows] = {-1, -1, -1};
    auto valuesOf = [&](int j) {
        float *values = scratch.data() + valuesFloats * size_t(j % kValuesRows);
        if (madeRow[j % kValuesRows] == j)
            return values;
        madeRow[j % kValuesRows] = j;
        if (apart) {
            const uint8_t *cb = apart->cb + size_t(j) * apart->cbBytesPerRow + firstPair;
            const uint8_t *cr = apart->cr + size_t(j) * apart->crBytesPerRow + firstPair;
            int done = 0;
#if defined(OMBREL_HAVE_AVX512_ROWS)
            if (wideRows)
                done = wideio::pairsToValues(cb, cr, l.cZero, l.cRange, values, realPairs);
#endif
            pairsToValues(cb + done, cr + done, l.cZero, l.cRange, values + 2 * done, realPairs - done);
        } else {
            const auto *codes = reinterpret_cast<const T *>(cBase + size_t(j) * cStride) + 2 * firstPair;
            int done = 0;
#if defined(OMBREL_HAVE_AVX512_ROWS)
            if (wideRows)
                done = wideio::codesToValues(codes, l.shift, mask, l.cZero, l.cRange, values, chromaFloats);
#endif
            codesToValues(codes + done, l.shift, mask, l.cZero, l.cRange, values + done, chromaFloats - done);
        }
        for (int i = chromaFloats; i < 2 * pairs; ++i)
            values[i] = values[i - 2];
        std::fill(values + 2 * pairs, values + valuesFloats, 0.0f);
        return values;
    };

    const int lastRow = firstRow + rowCount - 1;
    for (int row = firstRow; row <= lastRow; ++row) {
        // Chroma rows sit halfway between their two luma rows: luma row y is at chroma
        // position y/2 − 1/4.
        const int j1 = row >> 1;
        const int j0 = (row & 1) ? std::min(j1 + 1, ch - 1) : std::max(j1 - 1, 0);
        const float *near = valuesOf(j1);
        const float *far = valuesOf(j0);
        const auto *yRow = reinterpret_cast<const T *>(yBase + size_t(row) * yStride) + firstColumn;
        const ptrdiff_t at = ptrdiff_t(row - firstRow) * to.stride;

        int done = 0;
#if defined(OMBREL_HAVE_AVX512_ROWS)
        if (wideRows && to.red)
            done = wideio::pixelsToPlanes(yRow, l.shift, mask, l.yBlack, l.yRange, near, far, offset, k, to.red + at,
                                          to.green + at, to.blue + at, columnCount);
#endif
        if (done == columnCount)
            continue;
        // The blended pairs of the columns left (pixel i's pairs start at float i).
        int blended = done;
#if defined(OMBREL_HAVE_AVX512_ROWS)
        if (wideRows)
            blended += wideio::blendChroma(near + done, far + done, chroma + done, 2 * pairs - done);
#endif
        blendChromaRows(near + blended, far + blended, chroma + blended, 2 * pairs - blended);

        // The columns left, from the pairs of the first of them on.
        const int left = columnCount - done;
        const int leftSpread = std::min(spread - done / 2, ((left - 1 + offset) >> 1) + 1);
        spreadChroma(chroma + done, cb, cr, leftSpread);
        codesToValues(yRow + done, l.shift, mask, l.yBlack, l.yRange, y, left);
        if (to.red)
            yCbCrToPlanes(y, cb + offset, cr + offset, k, to.red + at + done, to.green + at + done,
                          to.blue + at + done, left);
        else
            yCbCrToRGBA(y, cb + offset, cr + offset, k, to.dst + at, left);
    }
}

// A value's code: round half up, clamped to the codes there are (NaN to 0).
template<typename T>
inline T codeOf(float v, float offset, float range, const Coding &c)
{
    const float s = v * range + offset + 0.5f;
    const float clamped = s >= c.maxCode ? c.maxCode : (s > 0.0f ? s : 0.0f);
    return T(T(clamped) << c.shift);
}

template<typename T>
OMBREL_VECTOR_CLONES void lumaRow(const float *__restrict in, T *__restrict out, ToYCbCr m, Coding c, int width)
{
    for (int x = 0; x < width; ++x) {
        const float y = m.kr * in[4 * x] + m.kg * in[4 * x + 1] + m.kb * in[4 * x + 2];
        out[x] = codeOf<T>(y, c.yBlack, c.yRange, c);
    }
}

// The chroma of whole 2 × 2 blocks: Cb and Cr are linear in R'G'B', so the mean of the
// block's colours gives the mean of its chroma.
template<typename T>
OMBREL_VECTOR_CLONES void chromaRow(const float *__restrict in0, const float *__restrict in1, T *__restrict out,
                                   ToYCbCr m, Coding c, int pairs)
{
    for (int j = 0; j < pairs; ++j) {
        const int x = 2 * j;
        const float r = 0.25f * (in0[4 * x] + in0[4 * x + 4] + in1[4 * x] + in1[4 * x + 4]);
        const float g = 0.25f * (in0[4 * x + 1] + in0[4 * x + 5] + in1[4 * x + 1] + in1[4 * x + 5]);
        const float b = 0.25f * (in0[4 * x + 2] + in0[4 * x + 6] + in1[4 * x + 2] + in1[4 * x + 6]);
        const float y = m.kr * r + m.kg * g + m.kb * b;
        out[x] = codeOf<T>((b - y) * m.toCb, c.cZero, c.cRange, c);
        out[x + 1] = codeOf<T>((r - y) * m.toCr, c.cZero, c.cRange, c);
    }
}

// The same sums from planes of straight colour (an opaque picture's, alpha 1): the values
// and their order are those of the interleaved rows, so are the codes.
template<typename T>
OMBREL_VECTOR_CLONES void lumaRowPlanes(const float *__restrict r, const float *__restrict g,
                                        const float *__restrict b, T *__restrict out, ToYCbCr m, Coding c, int width)
{
    for (int x = 0; x < width; ++x)
        out[x] = codeOf<T>(m.kr * r[x] + m.kg * g[x] + m.kb * b[x], c.yBlack, c.yRange, c);
}

template<typename T>
OMBREL_VECTOR_CLONES void chromaRowPlanes(const float *__restrict r0, const float *__restrict g0,
                                          const float *__restrict b0, const float *__restrict r1,
                                          const float *__restrict g1, const float *__restrict b1, T *__restrict out,
                                          ToYCbCr m, Coding c, int pairs)
{
    for (int j = 0; j < pairs; ++j) {
        const int x = 2 * j;
        const float r = 0.25f * (r0[x] + r0[x + 1] + r1[x] + r1[x + 1]);
        const float g = 0.25f * (g0[x] + g0[x + 1] + g1[x] + g1[x + 1]);
        const float b = 0.25f * (b0[x] + b0[x + 1] + b1[x] + b1[x + 1]);
        const float y = m.kr * r + m.kg * g + m.kb * b;
        out[x] = codeOf<T>((b - y) * m.toCb, c.cZero, c.cRange, c);
        out[x + 1] = codeOf<T>((r - y) * m.toCr, c.cZero, c.cRange, c);
    }
}

// What a write takes its rows from: interleaved RGBA at `rgba`, or straight planes when
// `red` is set; row i of the write `stride` floats after row 0 (negative: rows bottom-up).
struct WriteSource
{
    const float *rgba = nullptr;
    const float *red = nullptr, *green = nullptr, *blue = nullptr;
    ptrdiff_t stride = 0;
};

template<typename T>
void writeYCbCr(PixelBuffer &buffer, const YCbCrLayout &l, int firstRow, int rowCount, const WriteSource &from)
{
    const Matrix mat = matrixOf(buffer);
    const ToYCbCr m{mat.kr, 1.0f - mat.kr - mat.kb, mat.kb, 1.0f / (2.0f * (1.0f - mat.kb)),
                    1.0f / (2.0f * (1.0f - mat.kr))};
    const Coding c{l.shift, float((1 << l.bits) - 1), l.yBlack, l.yRange, l.cZero, l.cRange};

    const int width = buffer.width();
    auto *yBase = static_cast<uint8_t *>(buffer.baseAddressOfPlane(0));
    auto *cBase = static_cast<uint8_t *>(buffer.baseAddressOfPlane(1));
    const size_t yStride = buffer.bytesPerRowOfPlane(0);
    const size_t cStride = buffer.bytesPerRowOfPlane(1);
    const int lastRow = firstRow + rowCount;
    const int wholePairs = width / 2;
    const ptrdiff_t stride = from.stride;
#if defined(OMBREL_HAVE_AVX512_ROWS)
    const bool wideRows = wide::available();
#endif

    for (int row = firstRow; row < lastRow; row += 2) {
        const int rows = std::min(2, lastRow - row);
        const ptrdiff_t at0 = ptrdiff_t(row - firstRow) * stride;
        const ptrdiff_t at1 = rows == 2 ? at0 + stride : at0;
        auto *cRow = reinterpret_cast<T *>(cBase + size_t(row >> 1) * cStride);
        // The odd width's last column, from its values in the two rows.
        float last0[3], last1[3];
        if (from.red) {
            const float *r0 = from.red + at0, *g0 = from.green + at0, *b0 = from.blue + at0;
            const float *r1 = from.red + at1, *g1 = from.green + at1, *b1 = from.blue + at1;
            auto *yRow0 = reinterpret_cast<T *>(yBase + size_t(row) * yStride);
            // A last single row (an odd height) has its chroma from itself twice; its luma is
            // then written twice, the same codes both times.
            auto *yRow1 = rows == 2 ? reinterpret_cast<T *>(yBase + size_t(row + 1) * yStride) : yRow0;
            int done = 0;
#if defined(OMBREL_HAVE_AVX512_ROWS)
            if (wideRows)
                done = wideio::rowPairFromPlanes<T>(r0, g0, b0, r1, g1, b1, yRow0, yRow1, cRow, m, c, wholePairs);
#endif
            // The columns the pairs of rows left: luma and chroma row by row.
            const ptrdiff_t x0 = 2 * ptrdiff_t(done);
            for (int r = 0; r < rows; ++r) {
                const float *red = r ? r1 : r0, *green = r ? g1 : g0, *blue = r ? b1 : b0;
                T *yRow = r ? yRow1 : yRow0;
                int lumaDone = int(x0);
#if defined(OMBREL_HAVE_AVX512_ROWS)
                if (wideRows)
                    lumaDone += wideio::lumaFromPlanes<T>(red + x0, green + x0, blue + x0, yRow + x0, m, c,
                                                          width - int(x0));
#endif
                lumaRowPlanes<T>(red + lumaDone, green + lumaDone, blue + lumaDone, yRow + lumaDone, m, c,
                                 width - lumaDone);
            }
            chromaRowPlanes<T>(r0 + x0, g0 + x0, b0 + x0, r1 + x0, g1 + x0, b1 + x0, cRow + x0, m, c,
                               wholePairs - done);
            const ptrdiff_t x = width - 1;
            const float *planes[3] = {from.red, from.green, from.blue};
            for (int k = 0; k < 3; ++k)
                last0[k] = planes[k][at0 + x], last1[k] = planes[k][at1 + x];
        } else {
            for (int r = 0; r < rows; ++r)
                lumaRow<T>(from.rgba + at0 + ptrdiff_t(r) * stride,
                           reinterpret_cast<T *>(yBase + size_t(row + r) * yStride), m, c, width);
            const float *in0 = from.rgba + at0;
            const float *in1 = from.rgba + at1;
            chromaRow<T>(in0, in1, cRow, m, c, wholePairs);
            const ptrdiff_t x = width - 1;
            for (int k = 0; k < 3; ++k)
                last0[k] = in0[4 * x + k], last1[k] = in1[4 * x + k];
        }
        // An odd width's last column is a block of its own column, counted twice.
        if (width & 1) {
            const int x = width - 1;
            float rgb[3];
            for (int k = 0; k < 3; ++k)
                rgb[k] = 0.25f * (last0[k] + last0[k] + last1[k] + last1[k]);
            const float y = m.kr * rgb[0] + m.kg * rgb[1] + m.kb * rgb[2];
            cRow[x] = codeOf<T>((rgb[2] - y) * m.toCb, c.cZero, c.cRange, c);
            cRow[x + 1] = codeOf<T>((rgb[0] - y) * m.toCr, c.cZero, c.cRange, c);
        }
    }
}

// Whether rows firstRow … firstRow + rowCount − 1 make a write of whole chroma rows: each
// chroma row belongs to two luma rows, and a write must own both.
bool wholeChromaRows(const PixelBuffer &buffer, int firstRow, int rowCount)
{
    return !(firstRow & 1) && (!(rowCount & 1) || firstRow + rowCount == buffer.height());
}

bool validRange(const PixelBuffer &buffer, int firstRow, int rowCount, const void *data, size_t floatsPerRow)
{
    return firstRow >= 0 && rowCount >= 0 && firstRow <= buffer.height() - rowCount
        && (rowCount == 0 || (data && floatsPerRow >= size_t(buffer.width()) * 4));
}

bool validRect(const PixelBuffer &buffer, int firstColumn, int columnCount, int firstRow, int rowCount,
               const void *data, size_t floatsPerRow)
{
    return firstColumn >= 0 && columnCount >= 0 && firstColumn <= buffer.width() - columnCount && firstRow >= 0
        && rowCount >= 0 && firstRow <= buffer.height() - rowCount
        && (rowCount == 0 || columnCount == 0 || (data && floatsPerRow >= size_t(columnCount) * 4));
}

} // namespace

bool PixelBufferIO::readRows(const PixelBuffer &buffer, int firstRow, int rowCount, float *dst,
                             size_t dstFloatsPerRow)
{
    return readRect(buffer, 0, buffer.width(), firstRow, rowCount, dst, dstFloatsPerRow);
}

bool PixelBufferIO::readRect(const PixelBuffer &buffer, int firstColumn, int columnCount, int firstRow, int rowCount,
                             float *dst, size_t dstFloatsPerRow)
{
    const PixelBuffer::FormatDescription *desc = PixelBuffer::formatDescription(buffer.pixelFormatType());
    if (!desc || !validRect(buffer, firstColumn, columnCount, firstRow, rowCount, dst, dstFloatsPerRow))
        return false;
    if (columnCount == 0 || rowCount == 0)
        return true;
    const auto *base = static_cast<const uint8_t *>(buffer.baseAddress());
    const size_t bpr = buffer.bytesPerRow();

    if (desc->yCbCr) {
        const YCbCrLayout l = layoutOf(*desc);
        const YCbCrOut to{dst, nullptr, nullptr, nullptr, ptrdiff_t(dstFloatsPerRow)};
        if (l.bits == 10)
            readYCbCr<uint16_t>(buffer, l, firstColumn, columnCount, firstRow, rowCount, to);
        else
            readYCbCr<uint8_t>(buffer, l, firstColumn, columnCount, firstRow, rowCount, to);
        return true;
    }

    const size_t bytesPerPixel = size_t(desc->bytesPerPixel[0]);
    for (int row = firstRow; row < firstRow + rowCount; ++row) {
        const uint8_t *in = base + size_t(row) * bpr + size_t(firstColumn) * bytesPerPixel;
        float *out = dst + size_t(row - firstRow) * dstFloatsPerRow;
        switch (buffer.pixelFormatType()) {
        case kCVPixelFormatType_32BGRA: {
            const auto &t = byteToFloat();
            for (int x = readBGRAFast(in, out, columnCount); x < columnCount; ++x) {
                out[4 * x + 0] = t[in[4 * x + 2]];
                out[4 * x + 1] = t[in[4 * x + 1]];
                out[4 * x + 2] = t[in[4 * x + 0]];
                out[4 * x + 3] = t[in[4 * x + 3]];
            }
            break;
        }
        case kCVPixelFormatType_64RGBAHalf:
            halfToFloat(reinterpret_cast<const uint16_t *>(in), out, size_t(columnCount) * 4);
            break;
        case kCVPixelFormatType_128RGBAFloat:
            std::memcpy(out, in, size_t(columnCount) * 16);
            break;
        default:
            return false;
        }
    }
    return true;
}

bool PixelBufferIO::readRectPlanes(const PixelBuffer &buffer, int firstColumn, int columnCount, int firstRow,
                                   int rowCount, float *red, float *green, float *blue, ptrdiff_t stride)
{
    const PixelBuffer::FormatDescription *desc = PixelBuffer::formatDescription(buffer.pixelFormatType());
    if (!desc || !desc->yCbCr || columnCount < 0 || (rowCount > 1 && std::abs(stride) < columnCount)
        || !validRect(buffer, firstColumn, columnCount, firstRow, rowCount, red, size_t(columnCount) * 4))
        return false;
    if (columnCount == 0 || rowCount == 0)
        return true;
    if (!green || !blue)
        return false;
    const YCbCrLayout l = layoutOf(*desc);
    const YCbCrOut to{nullptr, red, green, blue, stride};
    if (l.bits == 10)
        readYCbCr<uint16_t>(buffer, l, firstColumn, columnCount, firstRow, rowCount, to);
    else
        readYCbCr<uint8_t>(buffer, l, firstColumn, columnCount, firstRow, rowCount, to);
    return true;
}

bool PixelBufferIO::writeRows(PixelBuffer &buffer, int firstRow, int rowCount, const float *src,
                              size_t srcFloatsPerRow)
{
    const PixelBuffer::FormatDescription *desc = PixelBuffer::formatDescription(buffer.pixelFormatType());
    if (!desc || !validRange(buffer, firstRow, rowCount, src, srcFloatsPerRow))
        return false;
    const int width = buffer.width();
    auto *base = static_cast<uint8_t *>(buffer.baseAddress());
    const size_t bpr = buffer.bytesPerRow();

    if (desc->yCbCr) {
        if (!wholeChromaRows(buffer, firstRow, rowCount))
            return false;
        const YCbCrLayout l = layoutOf(*desc);
        const WriteSource from{src, nullptr, nullptr, nullptr, ptrdiff_t(srcFloatsPerRow)};
        if (l.bits == 10)
            writeYCbCr<uint16_t>(buffer, l, firstRow, rowCount, from);
        else
            writeYCbCr<uint8_t>(buffer, l, firstRow, rowCount, from);
        return true;
    }

    for (int row = firstRow; row < firstRow + rowCount; ++row) {
        uint8_t *out = base + size_t(row) * bpr;
        const float *in = src + size_t(row - firstRow) * srcFloatsPerRow;
        switch (buffer.pixelFormatType()) {
        case kCVPixelFormatType_32BGRA:
            for (int x = writeBGRAFast(in, out, width); x < width; ++x) {
                out[4 * x + 0] = toByte(in[4 * x + 2]);
                out[4 * x + 1] = toByte(in[4 * x + 1]);
                out[4 * x + 2] = toByte(in[4 * x + 0]);
                out[4 * x + 3] = toByte(in[4 * x + 3]);
            }
            break;
        case kCVPixelFormatType_64RGBAHalf:
            floatToHalf(in, reinterpret_cast<uint16_t *>(out), size_t(width) * 4);
            break;
        case kCVPixelFormatType_128RGBAFloat:
            std::memcpy(out, in, size_t(width) * 16);
            break;
        default:
            return false;
        }
    }
    return true;
}

bool PixelBufferIO::writeRowsPlanes(PixelBuffer &buffer, int firstRow, int rowCount, const float *red,
                                    const float *green, const float *blue, ptrdiff_t stride)
{
    const PixelBuffer::FormatDescription *desc = PixelBuffer::formatDescription(buffer.pixelFormatType());
    if (!desc || !desc->yCbCr || firstRow < 0 || rowCount < 0 || firstRow > buffer.height() - rowCount)
        return false;
    if (rowCount == 0)
        return true;
    if (!red || !green || !blue || (rowCount > 1 && std::abs(stride) < buffer.width())
        || !wholeChromaRows(buffer, firstRow, rowCount))
        return false;
    const YCbCrLayout l = layoutOf(*desc);
    const WriteSource from{nullptr, red, green, blue, stride};
    if (l.bits == 10)
        writeYCbCr<uint16_t>(buffer, l, firstRow, rowCount, from);
    else
        writeYCbCr<uint8_t>(buffer, l, firstRow, rowCount, from);
    return true;
}
