#include "DistortionWarp.h"

#include "ImageNode.h"
#include "PixelBuffer.h"
#include "RenderPass.h"

// Qt's "emit" keyword macro collides with a member of oneTBB's headers.
#pragma push_macro("emit")
#undef emit
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#pragma pop_macro("emit")

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#define OMBREL_MIX_AVX2 1
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool eightBitFrameOf(const RenderPass &pass, const ImageNode &node, EightBitFrame &frame)
{
    frame = {};
    if (node.domain().isEmpty() && node.inputs().empty())
        return true;
    const PixelBufferRef buffer = node.pixelBuffer();
    const PixelRect &d = node.domain();
    if (!buffer || !node.inputs().empty() || buffer->pixelFormatType() != kCVPixelFormatType_32BGRA || !buffer->baseAddress()
        || d.x != 0 || d.y != 0 || d.w != buffer->width() || d.h != buffer->height() || pass.converterFrom(node.colorSpace()))
        return false;
    frame = {static_cast<const uint8_t *>(buffer->baseAddress()), ptrdiff_t(buffer->bytesPerRow()), buffer->width(),
             buffer->height()};
    return true;
}

namespace distortionwarp {

using F4 = float __attribute__((vector_size(16)));

inline F4 load4(const float *p)
{
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

#if defined(OMBREL_MIX_AVX2)
bool hasAvx2()
{
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return avx2;
}
#endif

// A rendered window of the input: pixels [x0, x0 + w) × [y0, y0 + h), row 0 at y0.
struct Window {
    const float *data;
    ptrdiff_t stride;
    int x0, y0, w, h;

    F4 pixel(int ix, int iy) const
    {
        if (ix < 0 || iy < 0 || ix >= w || iy >= h)
            return F4{0, 0, 0, 0};
        return load4(data + iy * stride + ptrdiff_t(ix) * 4);
    }

    // Bilinear at image position (x, y), transparent off the window, in the order of
    // SamplerView::sample. A position on a pixel centre gives that pixel exactly.
    F4 sample(double x, double y) const
    {
        const double fx = x - 0.5 - x0, fy = y - 0.5 - y0;
        if (fx >= 0 && fy >= 0 && fx < w - 1 && fy < h - 1) {
            const int ix = int(fx), iy = int(fy);
            const float tx = float(fx - ix), ty = float(fy - iy);
            const float *p = data + iy * stride + ptrdiff_t(ix) * 4;
            if (tx == 0 && ty == 0)
                return load4(p);
            const F4 p00 = load4(p), p10 = load4(p + 4), p01 = load4(p + stride), p11 = load4(p + stride + 4);
            const F4 bottom = p00 + (p10 - p00) * tx;
            const F4 top = p01 + (p11 - p01) * tx;
            return bottom + (top - bottom) * ty;
        }
        // Nothing of the window within a pixel of the position (NaN lands here too).
        if (!(fx > -1 && fy > -1 && fx < w && fy < h))
            return F4{0, 0, 0, 0};
        const double flx = std::floor(fx), fly = std::floor(fy);
        const int ix = int(flx), iy = int(fly);
        const float tx = float(fx - flx), ty = float(fy - fly);
        if (tx == 0 && ty == 0)
            return pixel(ix, iy);
        const F4 p00 = pixel(ix, iy), p10 = pixel(ix + 1, iy), p01 = pixel(ix, iy + 1), p11 = pixel(ix + 1, iy + 1);
        const F4 bottom = p00 + (p10 - p00) * tx;
        const F4 top = p01 + (p11 - p01) * tx;
        return bottom + (top - bottom) * ty;
    }
};

// The input pixels a bilinear read anywhere in `b` touches, with a pixel to spare for the
// rounding between the bounds and the positions.
PixelRect footprint(const Bounds &b)
{
    if (b.isEmpty())
        return {};
    return PixelRect::fromEdges(PixelRect::clampEdge(std::floor(b.x0 - 0.5)) - 1, PixelRect::clampEdge(std::floor(b.y0 - 0.5)) - 1,
                                PixelRect::clampEdge(std::floor(b.x1 - 0.5)) + 3, PixelRect::clampEdge(std::floor(b.y1 - 0.5)) + 3);
}

Bounds centresOf(const PixelRect &r)
{
    return {r.x + 0.5, r.y + 0.5, r.maxX() - 0.5, r.maxY() - 0.5};
}

// The input of a warp that reads it once per render (DistortionMap::readsInputOnce): the
// pixels of `rect`, rows going up.
// Its memory is kept for the next render when it goes (a frame's worth, which would
// otherwise be mapped and faulted in afresh for every frame).
class HeldInput {
public:
    // `floatsPerPixel` floats of memory for each pixel of r.
    explicit HeldInput(const PixelRect &r, int floatsPerPixel = 4)
        : rect(r), m_perPixel(floatsPerPixel), m_floats(size_t(r.area()) * size_t(floatsPerPixel))
    {
        {
            const std::lock_guard lock(spareMutex());
            auto &spare = spares();
            const auto fits = std::find_if(spare.begin(), spare.end(), [&](const Block &b) { return b.floats >= m_floats; });
            if (fits != spare.end()) {
                m_data = std::move(fits->data);
                m_floats = fits->floats;
                spare.erase(fits);
            }
        }
        if (!m_data)
            m_data.reset(new float[m_floats]);
    }
    ~HeldInput()
    {
        const std::lock_guard lock(spareMutex());
        auto &spare = spares();
        spare.push_back({std::move(m_data), m_floats});
        if (spare.size() > 2) // the smallest goes
            spare.erase(std::min_element(spare.begin(), spare.end(), [](const Block &a, const Block &b) { return a.floats < b.floats; }));
    }
    HeldInput(const HeldInput &) = delete;
    HeldInput &operator=(const HeldInput &) = delete;

    const PixelRect rect;
    // When the warp's input repeats the edges of these pixels outwards, what is held is of
    // them alone, and positions are moved onto them before they are read.
    std::optional<PixelRect> edges;
    ptrdiff_t stride() const { return ptrdiff_t(rect.w) * m_perPixel; }
    bool holds(const PixelRect &r) const { return r.intersected(rect).area() == r.area(); }
    float *at(int x, int y) const { return m_data.get() + (y - rect.y) * stride() + ptrdiff_t(x - rect.x) * m_perPixel; }

private:
    struct Block {
        std::unique_ptr<float[]> data;
        size_t floats = 0;
    };
    static std::mutex &spareMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<Block> &spares()
    {
        static std::vector<Block> blocks;
        return blocks;
    }

    int m_perPixel;
    size_t m_floats;
    std::unique_ptr<float[]> m_data;
};

// The mix of two 8-bit BGRA frames, worked out once per render: for each pixel of `rect` (rows
// going up) its R G B A in 65535ths, rounded to the nearest, so within half a 65535th of the
// mix in floats (a bilinear read weighs them to one, so its reads stay as close); a frame adds
// nothing where it has no pixel. A column and a row of zeros follow the last ones: a read on
// the last column or row, where the next one's weight is zero, needs no test. A bilinear read
// of both frames is then two runs of 16 bytes, one from each row, and no mixing.
struct HeldMix {
    std::unique_ptr<HeldInput> memory; // two floats' room a pixel
    const uint8_t *base = nullptr;     // pixel (rect.x, rect.y)
    PixelRect rect;
    ptrdiff_t bytesPerRow = 0;
    PixelRect edges; // the mix's pixels, whose edges the warp's input repeats

    const uint16_t *at(int ix, int iy) const
    {
        return reinterpret_cast<const uint16_t *>(base + iy * bytesPerRow) + ptrdiff_t(ix) * 4;
    }
    // Held pixel (ix, iy) in 65535ths; zero off what is held.
    F4 pixel(int ix, int iy) const
    {
        if (ix < 0 || iy < 0 || ix >= rect.w || iy >= rect.h)
            return F4{0, 0, 0, 0};
        using U4 = uint16_t __attribute__((vector_size(8)));
        U4 u;
        std::memcpy(&u, at(ix, iy), sizeof u);
        return __builtin_convertvector(u, F4);
    }

    // The bilinear read of the mix at image position (x, y), as R G B A.
    F4 sample(double x, double y) const
    {
        const double fx = x - 0.5 - rect.x, fy = y - 0.5 - rect.y;
        if (!(fx > -1 && fy > -1 && fx < rect.w && fy < rect.h))
            return F4{0, 0, 0, 0};
        const double flx = std::floor(fx), fly = std::floor(fy);
        const int ix = int(flx), iy = int(fly);
        const float tx = float(fx - flx), ty = float(fy - fly), ux = 1 - tx, uy = 1 - ty;
        const F4 v = (pixel(ix, iy) * (ux * uy) + pixel(ix + 1, iy) * (tx * uy))
            + (pixel(ix, iy + 1) * (ux * ty) + pixel(ix + 1, iy + 1) * (tx * ty));
        return v * (1.0f / 65535);
    }
};

#if defined(OMBREL_MIX_AVX2)
// HeldMix::sample at `n` positions into `out` (four floats each), each position first moved
// onto the edges (as moveOnto does). Four at a time are moved and split into whole and
// fractional parts in vectors, with the offsets of their reads and their four weights, so
// each read is two loads of 16 bytes (two pixels of a row each) and two multiplications.
// Positions that are no number go through the plain read.
__attribute__((target("avx2,fma"))) void sampleMixAvx2(const HeldMix &h, const double *p, int n, float *out)
{
    const __m256d x0 = _mm256_set1_pd(h.edges.x + 0.5), x1 = _mm256_set1_pd(h.edges.maxX() - 0.5);
    const __m256d y0 = _mm256_set1_pd(h.edges.y + 0.5), y1 = _mm256_set1_pd(h.edges.maxY() - 0.5);
    const __m256d half = _mm256_set1_pd(0.5), rx = _mm256_set1_pd(h.rect.x), ry = _mm256_set1_pd(h.rect.y);
    const __m256d w1 = _mm256_set1_pd(h.rect.w - 1), h1 = _mm256_set1_pd(h.rect.h - 1), zero = _mm256_setzero_pd();
    const __m128i rowBytes = _mm_set1_epi32(int32_t(h.bytesPerRow));
    const __m128 one = _mm_set1_ps(1), scale = _mm_set1_ps(1.0f / 65535);
    // Each pixel's weights of its first column in the low half, of its second in the high.
    const __m256i pick[4] = {_mm256_setr_epi32(0, 0, 0, 0, 4, 4, 4, 4), _mm256_setr_epi32(1, 1, 1, 1, 5, 5, 5, 5),
                             _mm256_setr_epi32(2, 2, 2, 2, 6, 6, 6, 6), _mm256_setr_epi32(3, 3, 3, 3, 7, 7, 7, 7)};
    const ptrdiff_t next = h.bytesPerRow;
    alignas(32) double mx[4], my[4];
    alignas(16) int32_t offset[4];
    for (int i = 0; i < n; i += 4) {
        const int m = std::min(4, n - i);
        __m256d a, b; // x0 y0 x1 y1, x2 y2 x3 y3
        if (m == 4) {
            a = _mm256_loadu_pd(p + 2 * i), b = _mm256_loadu_pd(p + 2 * i + 4);
        } else { // the last positions, padded with copies of the last
            alignas(32) double rest[8];
            for (int k = 0; k < 4; ++k) {
                const int from = i + std::min(k, m - 1);
                rest[2 * k] = p[2 * from], rest[2 * k + 1] = p[2 * from + 1];
            }
            a = _mm256_load_pd(rest), b = _mm256_load_pd(rest + 4);
        }
        __m256d x = _mm256_permute4x64_pd(_mm256_unpacklo_pd(a, b), 0xD8);
        __m256d y = _mm256_permute4x64_pd(_mm256_unpackhi_pd(a, b), 0xD8);
        x = _mm256_blendv_pd(_mm256_blendv_pd(x, x1, _mm256_cmp_pd(x, x1, _CMP_GT_OQ)), x0, _mm256_cmp_pd(x, x0, _CMP_LT_OQ));
        y = _mm256_blendv_pd(_mm256_blendv_pd(y, y1, _mm256_cmp_pd(y, y1, _CMP_GT_OQ)), y0, _mm256_cmp_pd(y, y0, _CMP_LT_OQ));
        const __m256d fx = _mm256_sub_pd(_mm256_sub_pd(x, half), rx), fy = _mm256_sub_pd(_mm256_sub_pd(y, half), ry);
        // On the last column or row the next one is read with a weight of zero.
        const __m256d in = _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(fx, zero, _CMP_GE_OQ), _mm256_cmp_pd(fy, zero, _CMP_GE_OQ)),
                                         _mm256_and_pd(_mm256_cmp_pd(fx, w1, _CMP_LE_OQ), _mm256_cmp_pd(fy, h1, _CMP_LE_OQ)));
        const int inside = _mm256_movemask_pd(in);
        // Only the positions inside are read by their parts, and those are within int's range.
        const __m128i kx = _mm256_cvttpd_epi32(_mm256_and_pd(fx, in)), ky = _mm256_cvttpd_epi32(_mm256_and_pd(fy, in));
        _mm_store_si128(reinterpret_cast<__m128i *>(offset), _mm_add_epi32(_mm_mullo_epi32(ky, rowBytes), _mm_slli_epi32(kx, 3)));
        const __m128 tx = _mm256_cvtpd_ps(_mm256_sub_pd(fx, _mm256_cvtepi32_pd(kx)));
        const __m128 ty = _mm256_cvtpd_ps(_mm256_sub_pd(fy, _mm256_cvtepi32_pd(ky)));
        const __m128 ux = _mm_sub_ps(one, tx), uy = _mm_sub_ps(one, ty);
        const __m256 row0 = _mm256_set_m128(_mm_mul_ps(tx, uy), _mm_mul_ps(ux, uy));
        const __m256 row1 = _mm256_set_m128(_mm_mul_ps(tx, ty), _mm_mul_ps(ux, ty));
        if (inside != 0xF)
            _mm256_store_pd(mx, x), _mm256_store_pd(my, y);
        for (int k = 0; k < m; ++k) {
            __m128 v;
            if (inside >> k & 1) {
                const uint8_t *q = h.base + offset[k];
                const __m256 p0 = _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(q))));
                const __m256 p1 = _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(q + next))));
                const __m256 s = _mm256_fmadd_ps(p1, _mm256_permutevar8x32_ps(row1, pick[k]),
                                                 _mm256_mul_ps(p0, _mm256_permutevar8x32_ps(row0, pick[k])));
                v = _mm_mul_ps(_mm_add_ps(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1)), scale);
            } else {
                const F4 f = h.sample(mx[k], my[k]);
                std::memcpy(&v, &f, sizeof v);
            }
            _mm_storeu_ps(out + 4 * (i + k), v);
        }
    }
}
#endif

#if defined(OMBREL_MIX_AVX2)
// Asks for the memory sampleMixAvx2 will read at `n` positions, without waiting for it: a turn
// reads the mix along arcs, in steps no hardware prefetcher follows, and each read otherwise
// waits for its rows in turn. Given the positions of rows ahead of the one being read.
__attribute__((target("avx2"))) void prefetchMixAvx2(const HeldMix &h, const double *p, int n)
{
    const __m256d x0 = _mm256_set1_pd(h.edges.x + 0.5), x1 = _mm256_set1_pd(h.edges.maxX() - 0.5);
    const __m256d y0 = _mm256_set1_pd(h.edges.y + 0.5), y1 = _mm256_set1_pd(h.edges.maxY() - 0.5);
    const __m256d half = _mm256_set1_pd(0.5), rx = _mm256_set1_pd(h.rect.x), ry = _mm256_set1_pd(h.rect.y);
    const __m128i rowBytes = _mm_set1_epi32(int32_t(h.bytesPerRow));
    const uint32_t held = uint32_t(h.rect.h) * uint32_t(h.bytesPerRow); // no position that is no number is asked for
    alignas(16) uint32_t offset[4];
    for (int i = 0; i + 4 <= n; i += 4) {
        const __m256d a = _mm256_loadu_pd(p + 2 * i), b = _mm256_loadu_pd(p + 2 * i + 4);
        const __m256d x = _mm256_min_pd(_mm256_max_pd(_mm256_permute4x64_pd(_mm256_unpacklo_pd(a, b), 0xD8), x0), x1);
        const __m256d y = _mm256_min_pd(_mm256_max_pd(_mm256_permute4x64_pd(_mm256_unpackhi_pd(a, b), 0xD8), y0), y1);
        const __m128i kx = _mm256_cvttpd_epi32(_mm256_sub_pd(_mm256_sub_pd(x, half), rx));
        const __m128i ky = _mm256_cvttpd_epi32(_mm256_sub_pd(_mm256_sub_pd(y, half), ry));
        _mm_store_si128(reinterpret_cast<__m128i *>(offset), _mm_add_epi32(_mm_mullo_epi32(ky, rowBytes), _mm_slli_epi32(kx, 3)));
        for (const uint32_t o : offset)
            if (o < held) {
                _mm_prefetch(reinterpret_cast<const char *>(h.base + o), _MM_HINT_T0);
                _mm_prefetch(reinterpret_cast<const char *>(h.base + o + h.bytesPerRow), _MM_HINT_T0);
            }
    }
}
#endif

#if defined(OMBREL_MIX_AVX2)
// mixRow over columns from … to − 1 of two rows that both have them, four pixels at a time
// while four remain: the same operations, so the same values. Returns the first not done.
__attribute__((target("avx2"))) int mixRunAvx2(const uint8_t *a, const uint8_t *b, float wa, float wb, int from, int to,
                                              uint16_t *out)
{
    const __m256 ka = _mm256_set1_ps(wa), kb = _mm256_set1_ps(wb);
    const __m128i rgba = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
    const auto two = [&](__m128i va, __m128i vb) __attribute__((target("avx2"))) { // the low two pixels of each
        const __m256 fa = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(va)), fb = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(vb));
        return _mm256_cvtps_epi32(_mm256_add_ps(_mm256_mul_ps(fa, ka), _mm256_mul_ps(fb, kb)));
    };
    int i = from;
    for (; i + 4 <= to; i += 4) {
        const __m128i va = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + 4 * i)), rgba);
        const __m128i vb = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 4 * i)), rgba);
        const __m256i lo = two(va, vb), hi = two(_mm_srli_si128(va, 8), _mm_srli_si128(vb, 8));
        // Packing works within each half: pixels 0 2 | 1 3, put back in order.
        const __m256i q = _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), _MM_SHUFFLE(3, 1, 2, 0));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 4 * i), q);
    }
    return i;
}
#endif

// Row y of the mix of two frames, a·wa + b·wb (the weights scaled to 65535ths of the bytes),
// columns x0 … x0 + n − 1, into `out` as R G B A in 65535ths rounded to the nearest (ties to
// even, as the vectors round); a frame adds nothing off its pixels.
void mixRow(const EightBitFrame &a, const EightBitFrame &b, float wa, float wb, int x0, int y, int n, uint16_t *out)
{
    const auto rowOf = [&](const EightBitFrame &f) -> const uint8_t * {
        return f.top && y >= 0 && y < f.h ? f.top + ptrdiff_t(f.h - 1 - y) * f.bytesPerRow : nullptr;
    };
    const uint8_t *ra = rowOf(a), *rb = rowOf(b);
    const auto one = [&](int i) {
        const int x = x0 + i;
        const uint8_t *pa = ra && x >= 0 && x < a.w ? ra + 4 * x : nullptr, *pb = rb && x >= 0 && x < b.w ? rb + 4 * x : nullptr;
        for (int c = 0; c < 4; ++c) {
            const int byte = c == 3 ? 3 : 2 - c; // R G B A from B G R A
            const float v = float(pa ? pa[byte] : 0) * wa + float(pb ? pb[byte] : 0) * wb;
            out[4 * i + c] = uint16_t(std::min(std::nearbyint(v), 65535.0f));
        }
    };
    // The columns both frames have.
    int from = 0, to = 0;
    if (ra && rb)
        from = std::clamp(-x0, 0, n), to = std::clamp(std::min(a.w, b.w) - x0, from, n);
    for (int i = 0; i < from; ++i)
        one(i);
    int i = from;
#if defined(OMBREL_MIX_AVX2)
    if (from < to && hasAvx2())
        i = mixRunAvx2(ra + 4 * ptrdiff_t(x0), rb + 4 * ptrdiff_t(x0), wa, wb, from, to, out);
#endif
    for (; i < n; ++i)
        one(i);
}

// a·w + b·(1 − w), as the "mix" kernel computes it.
class MixNode final : public ImageNode {
public:
    MixNode(NodeRef a, NodeRef b, float w, const Rect &extent)
        : ImageNode(QStringLiteral("mix"), extent, {std::move(a), std::move(b)}), weight(w)
    {
    }

    const float weight;

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        inputs()[0]->evaluate(pass, r, dst, stride);
        RenderPass::Scratch other = pass.scratch(size_t(r.area()) * 4);
        inputs()[1]->evaluate(pass, r, other.data(), ptrdiff_t(r.w) * 4);
        const float w = weight, v = 1.0f - w;
        for (int j = 0; j < r.h; ++j) {
            float *out = dst + j * stride;
            const float *b = other.data() + ptrdiff_t(j) * r.w * 4;
            for (int f = 0; f < r.w * 4; ++f)
                out[f] = out[f] * w + b[f] * v;
        }
    }
};

// Each of the `count` positions moved onto the nearest point of the pixel centres of `e`: a
// bilinear read there of the pixels alone is the same, to the bit, as one at the position
// itself of those pixels with their edges repeated outwards (past the last centre both of a
// read's columns, or rows, are the edge's, and a fraction of 0 keeps the edge's value).
// Positions that are no number stay so, and read nothing.
void moveOnto(const PixelRect &e, double *positions, size_t count)
{
    const double x0 = e.x + 0.5, x1 = e.maxX() - 0.5, y0 = e.y + 0.5, y1 = e.maxY() - 0.5;
    for (size_t i = 0; i < count; ++i) {
        double &x = positions[2 * i], &y = positions[2 * i + 1];
        x = x < x0 ? x0 : (x > x1 ? x1 : x);
        y = y < y0 ? y0 : (y > y1 ? y1 : y);
    }
}

// The most input pixels held for one warp (a 4096 × 4096 frame).
constexpr int64_t kMostHeld = int64_t(1) << 24;

// Blocks the output is cut into to find the parts of a frame a distortion leaves alone.
constexpr int kBlock = 128;
// The most input pixels one tile may read (32 MB of scratch per thread).
constexpr int64_t kMostSource = int64_t(1) << 21;

// What a distortion keeps for the strips of a render: its input rendered once, or the mix of
// two frames it reads in place of the rendered mix.
struct Prepared {
    std::unique_ptr<HeldInput> held;
    std::unique_ptr<HeldMix> mix;
};

class DistortionNode final : public ImageNode {
public:
    DistortionNode(NodeRef input, const Rect &extent, std::shared_ptr<const DistortionMap> map)
        : ImageNode(QStringLiteral("Distortion"), extent, {std::move(input)}), m_map(std::move(map))
    {
    }

    void prepare(RenderPass &pass) const override
    {
        const PixelRect out = domain().intersected(footprint(m_map->moving));
        if (!m_map->readsInputOnce || out.isEmpty() || out.area() > kMostHeld)
            return;
        if (std::unique_ptr<HeldMix> mix = heldMix(pass)) {
            auto prepared = std::make_shared<Prepared>();
            prepared->mix = std::move(mix);
            pass.setPrepared(this, std::move(prepared));
            return;
        }
        const DistortionMap::Sources s = m_map->sources(centresOf(out));
        if (s.reach != DistortionMap::Reach::Region)
            return;
        // Of an input that repeats its edges, only what lies on the pixels it repeats: a
        // strong turn reads past the frame's edges, and all it finds there are the edges.
        const ImageNode *inner = edgesRepeated();
        const ImageNode &input = inner ? *inner : *inputs()[0];
        const PixelRect roi = footprint(s.region).intersected(input.domain());
        if (roi.isEmpty() || roi.area() > kMostHeld)
            return;
        auto prepared = std::make_shared<Prepared>();
        auto held = std::make_unique<HeldInput>(roi);
        if (inner)
            held->edges = inner->domain();
        constexpr int kBand = 32;
        tbb::parallel_for(tbb::blocked_range<int>(0, (roi.h + kBand - 1) / kBand, 1), [&](const tbb::blocked_range<int> &bands) {
            for (int b = bands.begin(); b != bands.end(); ++b) {
                const int y = roi.y + b * kBand, h = std::min(kBand, roi.maxY() - y);
                input.evaluate(pass, {roi.x, y, roi.w, h}, held->at(roi.x, y), held->stride());
            }
        });
        prepared->held = std::move(held);
        pass.setPrepared(this, std::move(prepared));
    }

protected:
    void evaluateInside(RenderPass &pass, const PixelRect &r, float *dst, ptrdiff_t stride) const override
    {
        const auto *prepared = static_cast<const Prepared *>(pass.prepared(this));
        if (prepared && prepared->mix) {
            // Every pixel read from the held mix, those the warp leaves alone too (the map
            // gives them their own centres): no tile renders the mix.
            constexpr int kSquare = 32;
            for (int j = 0; j < r.h; j += kSquare)
                for (int i = 0; i < r.w; i += kSquare)
                    sampleMix({r.x + i, r.y + j, std::min(kSquare, r.w - i), std::min(kSquare, r.h - j)}, *prepared->mix,
                              dst + j * stride + ptrdiff_t(i) * 4, stride);
            return;
        }
        const HeldInput *held = prepared ? prepared->held.get() : nullptr;
        // Along each row of blocks, runs of blocks the warp leaves alone are read straight
        // from the input, and the runs between them are warped as one tile each (one read of
        // their sources instead of one per block, which matters when every block reads far).
        const ImageNode &input = *inputs()[0];
        for (int by = 0; by < r.h; by += kBlock) {
            const int bh = std::min(kBlock, r.h - by);
            int runStart = 0;
            bool runIsIdentity = false;
            auto flush = [&](int end) {
                if (end <= runStart)
                    return;
                const PixelRect run{r.x + runStart, r.y + by, end - runStart, bh};
                float *out = dst + by * stride + ptrdiff_t(runStart) * 4;
                if (runIsIdentity && held && held->holds(run))
                    pixelrows::copy(held->at(run.x, run.y), held->stride(), out, stride, run.w, run.h);
                else if (runIsIdentity)
                    input.evaluate(pass, run, out, stride);
                else
                    evaluateTile(pass, run, m_map->sources(centresOf(run)), out, stride, held);
            };
            for (int bx = 0; bx < r.w; bx += kBlock) {
                const PixelRect block{r.x + bx, r.y + by, std::min(kBlock, r.w - bx), bh};
                const bool identity = m_map->sources(centresOf(block)).reach == DistortionMap::Reach::Identity;
                if (bx == 0) {
                    runIsIdentity = identity;
                } else if (identity != runIsIdentity) {
                    flush(bx);
                    runStart = bx;
                    runIsIdentity = identity;
                }
            }
            flush(r.w);
        }
    }

private:
    // The input's input when the input repeats its edges outwards and the tiles' positions
    // can be moved onto it (a map of positions, sampled by the engine).
    const ImageNode *edgesRepeated() const
    {
        if (m_map->row || m_map->affine)
            return nullptr;
        const ImageNode *inner = inputs()[0]->edgesRepeatedFrom();
        return inner && !inner->domain().isEmpty() && !inner->domain().isHuge() ? inner : nullptr;
    }

    // The mix whose edges the input repeats, worked out over all of it (every pixel then
    // reads it, those the warp leaves alone too), when it is a mix of two 8-bit frames read
    // as they are (see imageByMixingForWarp).
    std::unique_ptr<HeldMix> heldMix(const RenderPass &pass) const
    {
        const auto *mix = dynamic_cast<const MixNode *>(edgesRepeated());
        EightBitFrame a, b;
        if (!mix || mix->domain().area() > kMostHeld || !eightBitFrameOf(pass, *mix->inputs()[0], a)
            || !eightBitFrameOf(pass, *mix->inputs()[1], b))
            return nullptr;
        const PixelRect roi = mix->domain();
        auto h = std::make_unique<HeldMix>();
        h->memory = std::make_unique<HeldInput>(PixelRect{roi.x, roi.y, roi.w + 1, roi.h + 1}, 2);
        h->base = reinterpret_cast<const uint8_t *>(h->memory->at(roi.x, roi.y));
        h->rect = roi;
        h->bytesPerRow = h->memory->stride() * ptrdiff_t(sizeof(float));
        h->edges = mix->domain();
        const float wa = float(double(mix->weight) * 257), wb = float(double(1.0f - mix->weight) * 257);
        const auto row = [&](int j) { return reinterpret_cast<uint16_t *>(h->memory->at(roi.x, roi.y + j)); };
        constexpr int kBand = 32;
        tbb::parallel_for(tbb::blocked_range<int>(0, (roi.h + kBand - 1) / kBand, 1), [&](const tbb::blocked_range<int> &bands) {
            for (int band = bands.begin(); band != bands.end(); ++band)
                for (int j = band * kBand; j < std::min(roi.h, (band + 1) * kBand); ++j) {
                    mixRow(a, b, wa, wb, roi.x, roi.y + j, roi.w, row(j));
                    std::memset(row(j) + 4 * roi.w, 0, 8);
                }
        });
        std::memset(row(roi.h), 0, size_t(h->bytesPerRow));
        return h;
    }

    // Pixels of r read from the held mix.
    void sampleMix(const PixelRect &r, const HeldMix &h, float *dst, ptrdiff_t stride) const
    {
        const int taps = std::max(1, m_map->taps);
        const int n = r.w * taps;
        // Positions are worked out, and their memory asked for, this many rows ahead of their
        // reads (one row is a little too close to cover the wait).
        constexpr int kAhead = 2;
        thread_local std::vector<double> rows; // of the rows ahead and this one, in turn
        thread_local std::vector<float> reads; // of every tap, when there are several
        rows.resize(size_t(n) * 2 * (kAhead + 1));
        if (taps > 1)
            reads.resize(size_t(n) * 4);
        const auto positionsOf = [&](int j) { return rows.data() + 2 * size_t(n) * size_t(j % (kAhead + 1)); };
        const auto workOut = [&](int j) {
            m_map->map(r.x, r.y + j, r.w, positionsOf(j));
#if defined(OMBREL_MIX_AVX2)
            if (hasAvx2())
                prefetchMixAvx2(h, positionsOf(j), n);
#endif
        };
        for (int j = 0; j < kAhead && j < r.h; ++j)
            workOut(j);
        for (int j = 0; j < r.h; ++j) {
            double *positions = positionsOf(j);
            if (j + kAhead < r.h)
                workOut(j + kAhead);
            float *out = dst + j * stride;
            float *to = taps > 1 ? reads.data() : out;
#if defined(OMBREL_MIX_AVX2)
            if (hasAvx2()) { // moves the positions onto the edges itself
                sampleMixAvx2(h, positions, n, to);
            } else
#endif
            {
                moveOnto(h.edges, positions, size_t(n));
                for (int i = 0; i < n; ++i) {
                    const F4 v = h.sample(positions[2 * size_t(i)], positions[2 * size_t(i) + 1]);
                    std::memcpy(to + 4 * i, &v, sizeof v);
                }
            }
            if (taps == 1)
                continue;
            for (int i = 0; i < r.w; ++i) {
                F4 acc = load4(to + 4 * i * taps);
                for (int t = 1; t < taps; ++t)
                    acc += load4(to + 4 * (i * taps + t));
                acc *= 1.0f / float(taps);
                std::memcpy(out + 4 * i, &acc, sizeof acc);
            }
        }
    }

    int64_t reach(const PixelRect &r) const
    {
        const DistortionMap::Sources s = m_map->sources(centresOf(r));
        if (s.reach != DistortionMap::Reach::Region)
            return 0;
        return footprint(s.region).intersected(inputs()[0]->domain()).area();
    }

    void evaluateTile(RenderPass &pass, const PixelRect &r, const DistortionMap::Sources &s, float *dst, ptrdiff_t stride,
                      const HeldInput *held) const
    {
        const ImageNode &input = *inputs()[0];
        if (s.reach == DistortionMap::Reach::Identity) {
            input.evaluate(pass, r, dst, stride);
            return;
        }
        const PixelRect roi = s.reach == DistortionMap::Reach::Region ? footprint(s.region).intersected(input.domain()) : PixelRect{};
        if (roi.isEmpty()) {
            pixelrows::zero(dst, stride, r.w, r.h);
            return;
        }
        // Positions moved onto the repeated pixels stay within what the tile reads of them
        // (each coordinate is clamped on its own), so those are all it needs held.
        const PixelRect heldReads = held && held->edges ? roi.intersected(*held->edges) : roi;
        if (held && !heldReads.isEmpty() && held->holds(heldReads)) {
            // Sampled where the input already is, however far the tile reads, in small
            // squares: the reads of a square lie close together in the input, where those of
            // a whole row of the tile sweep across it.
            constexpr int kSquare = 32;
            const PixelRect &h = held->rect;
            const PixelRect *edges = held->edges ? &*held->edges : nullptr;
            for (int j = 0; j < r.h; j += kSquare)
                for (int i = 0; i < r.w; i += kSquare) {
                    const PixelRect square{r.x + i, r.y + j, std::min(kSquare, r.w - i), std::min(kSquare, r.h - j)};
                    sampleTile(square, held->at(h.x, h.y), held->stride(), h, dst + j * stride + ptrdiff_t(i) * 4, stride,
                               edges);
                }
            return;
        }
        // A tile that would read much more than its own area is split when its halves read
        // markedly less between them (a long strip across a lens, a wide run far from a hole,
        // whose bounds are loose over so wide an angle), or when it would read more than the
        // scratch allows. Bounds are tight for small tiles, so the splitting ends there.
        const int64_t need = roi.area();
        if (need > r.area() * 3 / 2 + 4096 && r.area() >= 1024) {
            PixelRect a = r, b = r;
            if (r.w >= r.h)
                a.w = r.w / 2, b.x = r.x + a.w, b.w = r.w - a.w;
            else
                a.h = r.h / 2, b.y = r.y + a.h, b.h = r.h - a.h;
            if (need > kMostSource || reach(a) + reach(b) < need * 4 / 5) {
                evaluateTile(pass, a, m_map->sources(centresOf(a)), dst, stride, held);
                evaluateTile(pass, b, m_map->sources(centresOf(b)), dst + (b.y - r.y) * stride + ptrdiff_t(b.x - r.x) * 4,
                             stride, held);
                return;
            }
        }
        if (need > kMostSource) {
            pixelrows::zero(dst, stride, r.w, r.h);
            return;
        }
        RenderPass::Scratch block = pass.scratch(size_t(need) * 4);
        input.evaluate(pass, roi, block.data(), ptrdiff_t(roi.w) * 4);
        sampleTile(r, block.data(), ptrdiff_t(roi.w) * 4, roi, dst, stride);
    }

    // The tile's pixels from the input's pixels of `roi`, at `source`; with `edges`, from an
    // input that repeats the edges of those pixels outwards, of which `source` holds only
    // what lies on them.
    void sampleTile(const PixelRect &r, const float *source, ptrdiff_t sourceStride, const PixelRect &roi, float *dst,
                    ptrdiff_t stride, const PixelRect *edges = nullptr) const
    {
        if (m_map->row) {
            const SamplerView view{source, sourceStride, roi.x, roi.y, roi.w, roi.h};
            for (int j = 0; j < r.h; ++j)
                m_map->row(view, r.x, r.y + j, r.w, dst + j * stride);
            return;
        }
        const Window window{source, sourceStride, roi.x, roi.y, roi.w, roi.h};
        if (m_map->affine) {
            sampleAffine(r, window, dst, stride);
            return;
        }
        const int taps = std::max(1, m_map->taps);
        const float scale = 1.0f / float(taps);
        // Taken after the input's evaluation, which may use the same buffer for a warp of its own.
        thread_local std::vector<double> positions;
        positions.resize(size_t(r.w) * size_t(taps) * 2);
        for (int j = 0; j < r.h; ++j) {
            m_map->map(r.x, r.y + j, r.w, positions.data());
            if (edges)
                moveOnto(*edges, positions.data(), size_t(r.w) * size_t(taps));
            float *out = dst + j * stride;
            const double *p = positions.data();
            for (int i = 0; i < r.w; ++i) {
                F4 acc = window.sample(p[0], p[1]);
                p += 2;
                if (taps > 1) {
                    for (int t = 1; t < taps; ++t, p += 2)
                        acc += window.sample(p[0], p[1]);
                    acc *= scale;
                }
                std::memcpy(out + 4 * i, &acc, sizeof acc);
            }
        }
    }

    // Each pixel's position from its own centre, so that it never depends on where the tile
    // starts. The reads a few pixels ahead are fetched while this one is mixed: a shrunk or
    // turned picture steps through the input in strides no hardware prefetcher follows, and
    // each read otherwise waits for memory.
    void sampleAffine(const PixelRect &r, const Window &window, float *dst, ptrdiff_t stride) const
    {
        const DistortionMap::Affine &m = *m_map->affine;
        constexpr int kAhead = 8;
        const auto fetch = [&window](double x, double y) {
            const double fx = x - 0.5 - window.x0, fy = y - 0.5 - window.y0;
            if (fx >= 0 && fy >= 0 && fx < window.w - 1 && fy < window.h - 1) {
                const float *p = window.data + int(fy) * window.stride + ptrdiff_t(int(fx)) * 4;
                __builtin_prefetch(p);
                __builtin_prefetch(p + window.stride);
            }
        };
        for (int j = 0; j < r.h; ++j) {
            const double py = r.y + j + 0.5;
            const double bx = m.c * py + m.tx, by = m.d * py + m.ty;
            float *out = dst + j * stride;
            for (int i = 0; i < std::min(kAhead, r.w); ++i) {
                const double px = r.x + i + 0.5;
                fetch(m.a * px + bx, m.b * px + by);
            }
            for (int i = 0; i < r.w; ++i) {
                if (i + kAhead < r.w) {
                    const double ahead = r.x + i + kAhead + 0.5;
                    fetch(m.a * ahead + bx, m.b * ahead + by);
                }
                const double px = r.x + i + 0.5;
                const F4 v = window.sample(m.a * px + bx, m.b * px + by);
                std::memcpy(out + 4 * i, &v, sizeof v);
            }
        }
    }

    std::shared_ptr<const DistortionMap> m_map;
};

} // namespace distortionwarp

Image imageByApplyingDistortion(const Image &input, const Rect &extent, std::shared_ptr<const DistortionMap> map)
{
    if (input.isNull() || !map || !(map->map || map->row || map->affine) || !map->sources)
        return {};
    if (extent.isEmpty())
        return Image::emptyImage();
    return Image(std::make_shared<distortionwarp::DistortionNode>(input.node(), extent, std::move(map)));
}

Image imageByMixingForWarp(const Image &a, const Image &b, double w, const Rect &extent)
{
    if (a.isNull() || b.isNull())
        return {};
    if (extent.isEmpty())
        return Image::emptyImage();
    return Image(std::make_shared<distortionwarp::MixNode>(a.node(), b.node(), float(w), extent));
}

namespace distortion {

Polar polar(const Bounds &box, double cx, double cy)
{
    Polar p;
    const double nx = std::max({box.x0 - cx, 0.0, cx - box.x1}), ny = std::max({box.y0 - cy, 0.0, cy - box.y1});
    p.dmin = std::hypot(nx, ny);
    const double fx = std::max(std::abs(box.x0 - cx), std::abs(box.x1 - cx));
    const double fy = std::max(std::abs(box.y0 - cy), std::abs(box.y1 - cy));
    p.dmax = std::hypot(fx, fy);
    p.allAngles = box.x0 <= cx && cx <= box.x1 && box.y0 <= cy && cy <= box.y1;
    if (p.allAngles) {
        p.a0 = -std::numbers::pi, p.a1 = std::numbers::pi;
        return p;
    }
    // A box without c spans less than half a turn about it, and its extreme directions are
    // corners: measured from the direction of its middle, no angle wraps.
    const double base = std::atan2((box.y0 + box.y1) / 2 - cy, (box.x0 + box.x1) / 2 - cx);
    double lo = 0, hi = 0;
    for (double x : {box.x0, box.x1})
        for (double y : {box.y0, box.y1}) {
            double a = std::atan2(y - cy, x - cx) - base;
            a -= 2 * std::numbers::pi * std::round(a / (2 * std::numbers::pi));
            lo = std::min(lo, a), hi = std::max(hi, a);
        }
    p.a0 = base + lo, p.a1 = base + hi;
    return p;
}

Bounds sector(double cx, double cy, double r0, double r1, double a0, double a1)
{
    Bounds b;
    if (!(a1 - a0 < 2 * std::numbers::pi)) { // NaN spans count as a whole turn
        b.add(cx - r1, cy - r1), b.add(cx + r1, cy + r1);
        return b;
    }
    for (double r : {r0, r1})
        for (double a : {a0, a1})
            b.add(cx + r * std::cos(a), cy + r * std::sin(a));
    // Along a radius a coordinate is extreme at an end; along an arc, at the ends or where the
    // arc crosses an axis.
    const double quarter = std::numbers::pi / 2;
    for (double k = std::ceil(a0 / quarter); k * quarter <= a1; k += 1) {
        const int q = int(std::fmod(std::fmod(k, 4.0) + 4.0, 4.0));
        const double ux = q == 0 ? 1 : (q == 2 ? -1 : 0), uy = q == 1 ? 1 : (q == 3 ? -1 : 0);
        b.add(cx + r1 * ux, cy + r1 * uy);
    }
    return b;
}

Bounds scaled(const Bounds &box, double cx, double cy, double k0, double k1)
{
    Bounds b;
    for (double k : {k0, k1})
        for (double x : {box.x0, box.x1})
            for (double y : {box.y0, box.y1})
                b.add(cx + (x - cx) * k, cy + (y - cy) * k);
    return b;
}

} // namespace distortion
