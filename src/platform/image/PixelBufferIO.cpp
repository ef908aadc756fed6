#include "PixelBufferIO.h"

#include <QString>
#include <QVariant>

#include <algorithm>
#include <array>
#include <cmath>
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
    const QString tag = buffer.attachment(QString::fromLatin1(kCVImageBufferYCbCrMatrixKey)).toString();
    auto is = [&](const char *t) { return tag.compare(QLatin1String(t), Qt::CaseInsensitive) == 0; };
    if (is(kCVImageBufferYCbCrMatrix_ITU_R_2020))
        return {0.2627f, 0.0593f};
    if (is(kCVImageBufferYCbCrMatrix_ITU_R_601_4))
        return {0.299f, 0.114f};
    if (is(kCVImageBufferYCbCrMatrix_SMPTE_240M_1995))
        return {0.212f, 0.087f};
    return {0.2126f, 0.0722f}; // Rec. 709, also when the tag is absent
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

// Code → normalised value tables, one for luma and one for chroma.
struct CodeTables
{
    std::vector<float> y, c;
};

const CodeTables &codeTables(const YCbCrLayout &l)
{
    auto make = [](const YCbCrLayout &l) {
        CodeTables t;
        const int n = 1 << l.bits;
        t.y.resize(n);
        t.c.resize(n);
        for (int i = 0; i < n; ++i) {
            t.y[i] = (float(i) - l.yBlack) / l.yRange;
            t.c[i] = (float(i) - l.cZero) / l.cRange;
        }
        return t;
    };
    static const CodeTables ten = make({10, 6, 64.0f, 876.0f, 512.0f, 896.0f});
    static const CodeTables video8 = make({8, 0, 16.0f, 219.0f, 128.0f, 224.0f});
    static const CodeTables full8 = make({8, 0, 0.0f, 255.0f, 128.0f, 255.0f});
    if (l.bits == 10)
        return ten;
    return l.yBlack > 0.0f ? video8 : full8;
}

template<typename T>
void readYCbCr(const PixelBuffer &buffer, const YCbCrLayout &l, int firstColumn, int columnCount, int firstRow,
               int rowCount, float *dst, size_t stride)
{
    const CodeTables &tables = codeTables(l);
    const Matrix m = matrixOf(buffer);
    const float kg = 1.0f - m.kr - m.kb;
    const float crToR = 2.0f * (1.0f - m.kr);
    const float cbToB = 2.0f * (1.0f - m.kb);
    const float cbToG = 2.0f * m.kb * (1.0f - m.kb) / kg;
    const float crToG = 2.0f * m.kr * (1.0f - m.kr) / kg;

    const int cw = buffer.widthOfPlane(1);
    const int ch = buffer.heightOfPlane(1);
    const auto *yBase = static_cast<const uint8_t *>(buffer.baseAddressOfPlane(0));
    const auto *cBase = static_cast<const uint8_t *>(buffer.baseAddressOfPlane(1));
    const size_t yStride = buffer.bytesPerRowOfPlane(0);
    const size_t cStride = buffer.bytesPerRowOfPlane(1);
    const int mask = (1 << l.bits) - 1;

    // The chroma pairs the columns use: those of columns first/2 … last/2 and the next,
    // which past the last pair repeats it so the horizontal step never reads past the end.
    const int lastColumn = firstColumn + columnCount - 1;
    const int firstPair = firstColumn >> 1;
    const int pairs = (lastColumn >> 1) + 2 - firstPair;
    const int realPairs = std::min(pairs, cw - firstPair);

    // One chroma row, interpolated vertically, as (Cb, Cr) pairs from firstPair on.
    std::vector<float> chroma(size_t(pairs) * 2);

    for (int row = firstRow; row < firstRow + rowCount; ++row) {
        // Chroma rows sit halfway between their two luma rows: luma row y is at chroma
        // position y/2 − 1/4.
        const int j1 = row >> 1;
        const int j0 = (row & 1) ? std::min(j1 + 1, ch - 1) : std::max(j1 - 1, 0);
        const auto *c1 = reinterpret_cast<const T *>(cBase + size_t(j1) * cStride) + 2 * firstPair;
        const auto *c0 = reinterpret_cast<const T *>(cBase + size_t(j0) * cStride) + 2 * firstPair;
        for (int i = 0; i < 2 * realPairs; ++i)
            chroma[i] = 0.75f * tables.c[(c1[i] >> l.shift) & mask] + 0.25f * tables.c[(c0[i] >> l.shift) & mask];
        for (int i = 2 * realPairs; i < 2 * pairs; ++i)
            chroma[i] = chroma[i - 2];

        const auto *yRow = reinterpret_cast<const T *>(yBase + size_t(row) * yStride);
        float *out = dst + size_t(row - firstRow) * stride;
        for (int x = firstColumn; x <= lastColumn; ++x) {
            // Chroma is co-sited with the even columns; odd columns take the mean of their
            // two neighbours.
            const int i = (x >> 1) - firstPair;
            const float w = (x & 1) ? 0.5f : 0.0f;
            const float cb = chroma[2 * i] + (chroma[2 * i + 2] - chroma[2 * i]) * w;
            const float cr = chroma[2 * i + 1] + (chroma[2 * i + 3] - chroma[2 * i + 1]) * w;
            const float y = tables.y[(yRow[x] >> l.shift) & mask];
            float *o = out + 4 * (x - firstColumn);
            o[0] = y + crToR * cr;
            o[1] = y - cbToG * cb - crToG * cr;
            o[2] = y + cbToB * cb;
            o[3] = 1.0f;
        }
    }
}

template<typename T>
void writeYCbCr(PixelBuffer &buffer, const YCbCrLayout &l, int firstRow, int rowCount, const float *src,
                size_t stride)
{
    const Matrix m = matrixOf(buffer);
    const float kg = 1.0f - m.kr - m.kb;
    const float toCb = 1.0f / (2.0f * (1.0f - m.kb));
    const float toCr = 1.0f / (2.0f * (1.0f - m.kr));
    const float maxCode = float((1 << l.bits) - 1);

    auto code = [&](float v, float offset, float range) {
        const float s = v * range + offset + 0.5f;
        const float c = s >= maxCode ? maxCode : (s > 0.0f ? s : 0.0f);
        return T(T(c) << l.shift);
    };

    const int width = buffer.width();
    auto *yBase = static_cast<uint8_t *>(buffer.baseAddressOfPlane(0));
    auto *cBase = static_cast<uint8_t *>(buffer.baseAddressOfPlane(1));
    const size_t yStride = buffer.bytesPerRowOfPlane(0);
    const size_t cStride = buffer.bytesPerRowOfPlane(1);
    const int lastRow = firstRow + rowCount;

    for (int row = firstRow; row < lastRow; row += 2) {
        const int rows = std::min(2, lastRow - row);
        for (int r = 0; r < rows; ++r) {
            const float *in = src + size_t(row + r - firstRow) * stride;
            auto *yRow = reinterpret_cast<T *>(yBase + size_t(row + r) * yStride);
            for (int x = 0; x < width; ++x) {
                const float y = m.kr * in[4 * x] + kg * in[4 * x + 1] + m.kb * in[4 * x + 2];
                yRow[x] = code(y, l.yBlack, l.yRange);
            }
        }
        // Cb and Cr are linear in R'G'B', so the mean of the block's colours gives the mean
        // of its chroma.
        const float *in0 = src + size_t(row - firstRow) * stride;
        const float *in1 = rows == 2 ? in0 + stride : in0;
        auto *cRow = reinterpret_cast<T *>(cBase + size_t(row >> 1) * cStride);
        for (int x = 0; x < width; x += 2) {
            const int x1 = std::min(x + 1, width - 1);
            float rgb[3];
            for (int k = 0; k < 3; ++k)
                rgb[k] = 0.25f * (in0[4 * x + k] + in0[4 * x1 + k] + in1[4 * x + k] + in1[4 * x1 + k]);
            const float y = m.kr * rgb[0] + kg * rgb[1] + m.kb * rgb[2];
            cRow[x] = code((rgb[2] - y) * toCb, l.cZero, l.cRange);
            cRow[x + 1] = code((rgb[0] - y) * toCr, l.cZero, l.cRange);
        }
    }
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
        if (l.bits == 10)
            readYCbCr<uint16_t>(buffer, l, firstColumn, columnCount, firstRow, rowCount, dst, dstFloatsPerRow);
        else
            readYCbCr<uint8_t>(buffer, l, firstColumn, columnCount, firstRow, rowCount, dst, dstFloatsPerRow);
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
        // Each chroma row belongs to two luma rows; a write must own both.
        if ((firstRow & 1) || ((rowCount & 1) && firstRow + rowCount != buffer.height()))
            return false;
        const YCbCrLayout l = layoutOf(*desc);
        if (l.bits == 10)
            writeYCbCr<uint16_t>(buffer, l, firstRow, rowCount, src, srcFloatsPerRow);
        else
            writeYCbCr<uint8_t>(buffer, l, firstRow, rowCount, src, srcFloatsPerRow);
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
