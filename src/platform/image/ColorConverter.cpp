#include "ColorConverter.h"

#include "KernelMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

// Qt's emit macro collides with a TBB member name.
#pragma push_macro("emit")
#undef emit
#include <tbb/parallel_for.h>
#pragma pop_macro("emit")

namespace {

using TF = TransferFunction::Type;

constexpr double kRefWhite = TransferFunction::kReferenceWhiteNits;
constexpr double kPeak = TransferFunction::kHDRPeakNits;
constexpr double kGamma = TransferFunction::kHLGSystemGamma;
// Where the HDR → SDR roll-off starts, in SDR-relative light.
constexpr double kKnee = 0.8;
inline uint32_t bitsOf(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

inline float floatOf(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}

// Pixels converted per block: small enough to stay in L1, a multiple of every vector width.
constexpr int kBlock = 64;

// The table walk of Curve::apply is built for AVX2 as well (OMBREL_VECTOR_CLONES, see
// KernelMath.h): its gathers make the table reads a vector loop.

// Interpolates v[0 … kBlock) in the table (segments of 2^shift float steps from minBits);
// values off the table come out as garbage to be redone. Returns whether there were any.
OMBREL_VECTOR_CLONES uint32_t lookupBlock(const float *__restrict t, uint32_t minBits, uint32_t range, int shift,
                                          float *__restrict v)
{
    const uint32_t fracMask = (1u << shift) - 1;
    const float fracScale = 1.0f / float(1u << shift);
    uint32_t offTable = 0;
    for (int i = 0; i < kBlock; ++i) {
        const uint32_t bits = bitsOf(v[i]);
        const uint32_t offset = (bits & 0x7fffffffu) - minBits;
        const uint32_t miss = offset > range ? 1u : 0u;
        const uint32_t o = miss ? 0u : offset;
        const uint32_t index = o >> shift;
        const float frac = float(int32_t(o & fracMask)) * fracScale;
        const float a = t[index], b = t[index + 1];
        v[i] = floatOf(bitsOf(a + (b - a) * frac) ^ (bits & 0x80000000u));
        offTable |= miss;
    }
    return offTable;
}

// A curve on x ≥ 0 sampled into a table indexed by the bits of the float itself: each
// octave from 2^-24 up gets 512 linear segments, so the samples follow the curve's bends
// (every curve here is close to a power law) without a pow, log or sqrt per value. Linear
// interpolation then stays below a millionth of the value. Below 2^-24 the curve is taken
// as linear from f(0) (HLG's scene light of the first code values is near 1e-7, so the
// table has to reach that far down); beyond the table the exact formula runs; negative
// values mirror.
class Curve
{
public:
    Curve() = default;
    Curve(const std::function<double(double)> &exact, double maxInput)
        : m_exact(exact), m_max(float(maxInput)), m_zero(float(exact(0.0)))
    {
        m_range = bitsOf(m_max) - kMinBits;
        const uint32_t last = m_range >> kShift;
        m_table.resize(last + 2);
        for (uint32_t i = 0; i < m_table.size(); ++i)
            m_table[i] = float(exact(double(floatOf(kMinBits + (i << kShift)))));
    }

    float operator()(float x) const
    {
        // One unsigned comparison admits exactly 2^-24 ≤ x ≤ max: smaller values wrap
        // round, negative values and NaN have larger bit patterns.
        const uint32_t offset = bitsOf(x) - kMinBits;
        if (offset <= m_range) {
            const uint32_t i = offset >> kShift;
            const float frac = float(offset & kFracMask) * (1.0f / float(1u << kShift));
            return m_table[i] + (m_table[i + 1] - m_table[i]) * frac;
        }
        if (x >= 0.0f && x < kMin)
            return m_zero + (m_table[0] - m_zero) * (x * (1.0f / kMin));
        if (x < 0.0f)
            return -(*this)(-x);
        return float(m_exact(double(x))); // beyond the table, or NaN passing through
    }

    // A whole block: the index arithmetic runs as one vector loop, the table reads as a
    // tight loop without branches, and only values off the table (tiny, huge, NaN) take
    // the slow path. Negative values (out-of-gamut colours) stay on the fast path by their
    // magnitude, the sign put back afterwards.
    void apply(float *v) const
    {
        alignas(64) float original[kBlock];
        std::memcpy(original, v, sizeof(original));
        if (lookupBlock(m_table.data(), kMinBits, m_range, kShift, v)) {
            for (int i = 0; i < kBlock; ++i) {
                if ((bitsOf(original[i]) & 0x7fffffffu) - kMinBits > m_range)
                    v[i] = (*this)(original[i]);
            }
        }
    }

private:
    static constexpr float kMin = 1.0f / 16777216.0f; // 2^-24
    static constexpr uint32_t kMinBits = (127u - 24u) << 23;
    static constexpr int kShift = 23 - 9; // 512 segments per octave
    static constexpr uint32_t kFracMask = (1u << kShift) - 1;

    std::function<double(double)> m_exact;
    std::vector<float> m_table;
    float m_max = 1.0f;
    uint32_t m_range = 0;
    float m_zero = 0.0f;
};

// SDR-relative light (1.0 = SDR white) from an encoded value; HLG gives scene light.
std::function<double(double)> decoder(TF t)
{
    switch (t) {
    case TF::PQ:
        return [](double v) { return TransferFunction::pqEOTF(v) / kRefWhite; };
    case TF::HLG:
        return [](double v) { return TransferFunction::hlgInverseOETF(v); };
    default:
        return [t](double v) { return TransferFunction::sdrToLinear(t, v); };
    }
}

std::function<double(double)> encoder(TF t)
{
    switch (t) {
    case TF::PQ:
        return [](double x) { return TransferFunction::pqInverseEOTF(x * kRefWhite); };
    case TF::HLG:
        return [](double e) { return TransferFunction::hlgOETF(e); };
    default:
        return [t](double x) { return TransferFunction::sdrFromLinear(t, x); };
    }
}

// The tables depend only on the curve, so every converter shares one set, built on first use.
struct CurveSet
{
    static constexpr int kTypes = int(TF::HLG) + 1;
    Curve decode[kTypes];
    Curve encode[kTypes];
    Curve ootf;        // Ys^γ, scene → display luminance
    Curve inverseOotf; // (Yd / peak)^(1/γ), display → scene luminance

    static const CurveSet &shared()
    {
        static const CurveSet set;
        return set;
    }

    // decode then encode as one table, for SDR pairs that share primaries (Rec. 709 video
    // on an sRGB display, bitmaps into a Rec. 709 working space): half the table reads.
    const Curve &composed(TF from, TF to) const
    {
        const int f = int(from), t = int(to);
        std::call_once(m_composedOnce[f][t], [&] {
            m_composed[f][t] = Curve(
                [from, to](double v) {
                    return TransferFunction::sdrFromLinear(to, TransferFunction::sdrToLinear(from, v));
                },
                4.0);
        });
        return m_composed[f][t];
    }

private:
    CurveSet()
    {
        for (int i = 0; i < kTypes; ++i) {
            const TF t = TF(i);
            // Tables reach past the nominal range (a few octaves cost a few kilobytes), so
            // values a rounding error above 1 and float buffers' overshoots stay on the fast
            // path.
            decode[i] = Curve(decoder(t), 4.0);
            encode[i] = Curve(encoder(t), t == TF::PQ ? 64.0 : 4.0);
        }
        ootf = Curve([](double y) { return std::pow(y, kGamma); }, 4.0);
        inverseOotf = Curve([](double y) { return std::pow(y, 1.0 / kGamma); }, 4.0);
    }

    mutable std::once_flag m_composedOnce[kTypes][kTypes];
    mutable Curve m_composed[kTypes][kTypes];
};

// Plain loops over one block; the compiler vectorises them.
struct alignas(64) Block
{
    float r[kBlock], g[kBlock], b[kBlock], k[kBlock];
};

} // namespace

struct ColorConverter::Impl
{
    bool decode = true;
    bool encode = true;
    bool hlgIn = false;
    bool hlgOut = false;
    bool toneMap = false;
    bool matrix = false;
    float m[9] = {};
    float yIn[3] = {};  // luminance weights of the source primaries (HLG OOTF)
    float yOut[3] = {}; // and of the destination primaries (inverse OOTF)
    const Curve *decodeCurve = nullptr;
    const Curve *encodeCurve = nullptr;
    const Curve *ootf = nullptr;
    const Curve *inverseOotf = nullptr;

    void convert(Block &blk) const;
};

// Always a whole block (the last one padded), so that every loop has a constant trip count
// and vectorises without a scalar tail.
void ColorConverter::Impl::convert(Block &blk) const
{
    constexpr int n = kBlock;
    float *r = blk.r, *g = blk.g, *b = blk.b, *k = blk.k;
    if (decode) {
        decodeCurve->apply(r);
        decodeCurve->apply(g);
        decodeCurve->apply(b);
    }
    if (hlgIn) {
        // BT.2100 OOTF: display light = peak · Ys^(γ−1) · E, expressed relative to
        // reference white. Written as E/Ys · Ys^γ so that the power comes from a table.
        alignas(64) float ys[kBlock];
        for (int i = 0; i < n; ++i)
            ys[i] = k[i] = yIn[0] * r[i] + yIn[1] * g[i] + yIn[2] * b[i];
        ootf->apply(k);
        for (int i = 0; i < n; ++i)
            k[i] = ys[i] > 0.0f ? float(kPeak / kRefWhite) * k[i] / ys[i] : 0.0f;
        for (int i = 0; i < n; ++i) {
            r[i] *= k[i];
            g[i] *= k[i];
            b[i] *= k[i];
        }
    }
    if (matrix) {
        for (int i = 0; i < n; ++i) {
            const float nr = m[0] * r[i] + m[1] * g[i] + m[2] * b[i];
            const float ng = m[3] * r[i] + m[4] * g[i] + m[5] * b[i];
            const float nb = m[6] * r[i] + m[7] * g[i] + m[8] * b[i];
            r[i] = nr;
            g[i] = ng;
            b[i] = nb;
        }
    }
    if (toneMap) {
        // Scaling all three channels by the brightest one's curve keeps hue and saturation.
        const float knee = float(kKnee);
        const float white = float(kPeak / kRefWhite);
        const float span = 1.0f - knee;
        const float invM2 = float(1.0 / (((kPeak / kRefWhite - kKnee) / (1.0 - kKnee)) * ((kPeak / kRefWhite - kKnee) / (1.0 - kKnee))));
        for (int i = 0; i < n; ++i) {
            const float peak = std::max(r[i], std::max(g[i], b[i]));
            const float x = std::min(peak, white);
            const float u = (x - knee) * (1.0f / span);
            const float y = knee + span * u * (1.0f + u * invM2) / (1.0f + u);
            k[i] = peak > knee ? y / peak : 1.0f;
        }
        for (int i = 0; i < n; ++i) {
            r[i] *= k[i];
            g[i] *= k[i];
            b[i] *= k[i];
        }
    }
    if (hlgOut) {
        // Inverse OOTF back to scene light E = Fd/Yd · Ys.
        alignas(64) float yd[kBlock];
        for (int i = 0; i < n; ++i) {
            yd[i] = yOut[0] * r[i] + yOut[1] * g[i] + yOut[2] * b[i];
            k[i] = yd[i] * float(kRefWhite / kPeak);
        }
        inverseOotf->apply(k);
        for (int i = 0; i < n; ++i)
            k[i] = yd[i] > 0.0f ? k[i] / yd[i] : 0.0f;
        for (int i = 0; i < n; ++i) {
            r[i] *= k[i];
            g[i] *= k[i];
            b[i] *= k[i];
        }
    }
    if (encode) {
        encodeCurve->apply(r);
        encodeCurve->apply(g);
        encodeCurve->apply(b);
    }
}

ColorConverter::ColorConverter(ColorSpaceRef from, ColorSpaceRef to)
{
    if (!from || !to || from->equals(*to))
        return;
    m_impl = std::make_unique<Impl>();
    Impl &d = *m_impl;
    const TF fromTransfer = from->transferType();
    const TF toTransfer = to->transferType();
    d.decode = fromTransfer != TF::Linear;
    d.encode = toTransfer != TF::Linear;
    d.hlgIn = fromTransfer == TF::HLG;
    d.hlgOut = toTransfer == TF::HLG;
    d.toneMap = from->isHDR() && !to->isHDR();
    const CurveSet &curves = CurveSet::shared();
    d.decodeCurve = &curves.decode[int(fromTransfer)];
    d.encodeCurve = &curves.encode[int(toTransfer)];
    d.ootf = &curves.ootf;
    d.inverseOotf = &curves.inverseOotf;

    const auto fromXYZ = from->rgbToXYZ();
    const auto toXYZ = to->rgbToXYZ();
    for (int i = 0; i < 3; ++i) {
        d.yIn[i] = float(fromXYZ[3 + i]);
        d.yOut[i] = float(toXYZ[3 + i]);
    }
    // All our spaces share the D65 white, so XYZ links them without chromatic adaptation.
    if (from->primariesId() != to->primariesId()) {
        d.matrix = true;
        const auto inv = to->xyzToRGB();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                double s = 0;
                for (int k = 0; k < 3; ++k)
                    s += inv[r * 3 + k] * fromXYZ[k * 3 + c];
                d.m[r * 3 + c] = float(s);
            }
    }
    if (!d.matrix && !from->isHDR() && !to->isHDR() && d.decode && d.encode) {
        d.decodeCurve = &curves.composed(fromTransfer, toTransfer);
        d.encode = false;
    }
}

ColorConverter::~ColorConverter() = default;

namespace {
// Whole frames (the media engine's readers and writers) are split over the worker threads;
// the renderer's strips are smaller than this and already run in parallel.
constexpr size_t kParallelChunk = 32768;

template<typename F>
void forChunks(float *rgba, size_t pixelCount, F convertRange)
{
    if (pixelCount <= 2 * kParallelChunk) {
        convertRange(rgba, pixelCount);
        return;
    }
    const size_t chunks = (pixelCount + kParallelChunk - 1) / kParallelChunk;
    tbb::parallel_for(size_t(0), chunks, [&](size_t c) {
        const size_t start = c * kParallelChunk;
        convertRange(rgba + 4 * start, std::min(kParallelChunk, pixelCount - start));
    });
}
} // namespace

void ColorConverter::convertPremultiplied(float *rgba, size_t pixelCount) const
{
    if (!m_impl)
        return;
    forChunks(rgba, pixelCount, [this](float *p, size_t n) { convertPremultipliedRange(p, n); });
}

void ColorConverter::convertUnpremultiplied(float *rgba, size_t pixelCount) const
{
    if (!m_impl)
        return;
    forChunks(rgba, pixelCount, [this](float *p, size_t n) { convertUnpremultipliedRange(p, n); });
}

void ColorConverter::convertPremultipliedRange(float *rgba, size_t pixelCount) const
{
    Block blk;
    float alpha[kBlock];
    for (size_t start = 0; start < pixelCount; start += kBlock) {
        const int n = int(std::min<size_t>(kBlock, pixelCount - start));
        float *p = rgba + 4 * start;
        for (int i = 0; i < n; ++i) {
            const float a = p[4 * i + 3];
            const float inv = a > 0.0f ? 1.0f / a : 0.0f;
            alpha[i] = a;
            blk.r[i] = p[4 * i] * inv;
            blk.g[i] = p[4 * i + 1] * inv;
            blk.b[i] = p[4 * i + 2] * inv;
        }
        if (n < kBlock) {
            std::fill(blk.r + n, blk.r + kBlock, 0.0f);
            std::fill(blk.g + n, blk.g + kBlock, 0.0f);
            std::fill(blk.b + n, blk.b + kBlock, 0.0f);
        }
        m_impl->convert(blk);
        for (int i = 0; i < n; ++i) {
            // Fully transparent pixels carry no colour to convert and are left as they were.
            if (alpha[i] > 0.0f) {
                p[4 * i] = blk.r[i] * alpha[i];
                p[4 * i + 1] = blk.g[i] * alpha[i];
                p[4 * i + 2] = blk.b[i] * alpha[i];
            }
        }
    }
}

void ColorConverter::convertUnpremultipliedRange(float *rgba, size_t pixelCount) const
{
    Block blk;
    for (size_t start = 0; start < pixelCount; start += kBlock) {
        const int n = int(std::min<size_t>(kBlock, pixelCount - start));
        float *p = rgba + 4 * start;
        for (int i = 0; i < n; ++i) {
            blk.r[i] = p[4 * i];
            blk.g[i] = p[4 * i + 1];
            blk.b[i] = p[4 * i + 2];
        }
        if (n < kBlock) {
            std::fill(blk.r + n, blk.r + kBlock, 0.0f);
            std::fill(blk.g + n, blk.g + kBlock, 0.0f);
            std::fill(blk.b + n, blk.b + kBlock, 0.0f);
        }
        m_impl->convert(blk);
        for (int i = 0; i < n; ++i) {
            p[4 * i] = blk.r[i];
            p[4 * i + 1] = blk.g[i];
            p[4 * i + 2] = blk.b[i];
        }
    }
}

double ColorConverter::toneMapHDRToSDR(double x)
{
    if (!(x > kKnee))
        return x;
    const double white = kPeak / kRefWhite;
    if (x >= white)
        return 1.0;
    // Extended Reinhard on the part above the knee: slope 1 at the knee (no visible
    // crease), reaching exactly 1.0 at the HDR peak.
    const double u = (x - kKnee) / (1.0 - kKnee);
    const double m = (white - kKnee) / (1.0 - kKnee);
    return kKnee + (1.0 - kKnee) * u * (1.0 + u / (m * m)) / (1.0 + u);
}
