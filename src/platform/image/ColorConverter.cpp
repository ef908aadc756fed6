#include "ColorConverter.h"

#include "KernelMath.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

// Qt's emit macro collides with a TBB member name.
#pragma push_macro("emit")
#undef emit
#include <tbb/parallel_for.h>
#pragma pop_macro("emit")

namespace colorconverter {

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

    // decode then encode as one table, for SDR pairs that share primaries and not their
    // curve (P3 video on the Rec. 709 curve and a P3 picture on the sRGB one, the SMPTE 240M
    // curve): half the table reads.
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

} // namespace colorconverter

// HDR video on an SDR display, the conversion every HLG or PQ frame takes on its way to the
// preview, in vector registers (GCC's vector types: one AVX-512 register, two AVX2 ones or
// four SSE ones for sixteen values, the widest the processor has). Its curves are not read
// from tables: a gather costs a cycle or so per value on the processors we run on, seven
// lookups a pixel, where a power is a short polynomial on the mantissa and a few bit
// operations on the exponent. Results stay within 1e-4 of the exact formulas, ten times
// below a 10-bit step; a 1080p frame takes a quarter of the time the tables take.
namespace colorconvertervec {

using namespace colorconverter;

// x^p for the x a stage meets, as 2^(p·e) for the exponent e times (1 + t)^p for the
// mantissa 1 + t by a polynomial fit (fourth degree: relative error 1e-5 for p below 1),
// with no logarithm. With AVX-512, 2^(p·e) is one read of a 32-entry table held in two
// registers; without it, where such a read takes dozens of instructions, it is exp2 of p·e.
struct Power
{
    static constexpr int kEntries = 32;
    static constexpr int kMaxDegree = 6;
    float p = 1;
    int firstExponent = 0; // of the table's first entry; lower ones read it
    float scale[kEntries] = {};
    float c[kMaxDegree + 1] = {}; // c0 + c1 t + c2 t^2 + …

    static Power make(double p, int firstExponent, int degree = 4)
    {
        Power w;
        w.p = float(p);
        w.firstExponent = firstExponent;
        for (int i = 0; i < kEntries; ++i)
            w.scale[i] = float(std::exp2(p * (firstExponent + i)));
        w.fit(degree);
        return w;
    }

private:
    // Least squares on the relative error at Chebyshev nodes of [0, 1): within a few
    // percent of the best fit, and made here rather than copied in as constants.
    void fit(int degree)
    {
        constexpr int nodes = 256;
        const int n = degree + 1;
        double a[kMaxDegree + 1][kMaxDegree + 2] = {};
        for (int j = 0; j < nodes; ++j) {
            const double t = 0.5 - 0.5 * std::cos(3.14159265358979323846 * (j + 0.5) / nodes);
            const double y = std::pow(1.0 + t, double(p));
            double power[kMaxDegree + 1];
            power[0] = 1.0;
            for (int k = 1; k < n; ++k)
                power[k] = power[k - 1] * t;
            for (int r = 0; r < n; ++r) {
                for (int col = 0; col < n; ++col)
                    a[r][col] += power[r] * power[col] / (y * y);
                a[r][n] += power[r] / y;
            }
        }
        for (int i = 0; i < n; ++i)
            for (int r = i + 1; r < n; ++r) {
                const double f = a[r][i] / a[i][i];
                for (int col = i; col <= n; ++col)
                    a[r][col] -= f * a[i][col];
            }
        for (int i = n - 1; i >= 0; --i) {
            double s = a[i][n];
            for (int col = i + 1; col < n; ++col)
                s -= a[i][col] * c[col];
            c[i] = float(s / a[i][i]);
        }
    }
};

struct Constants;
using GroupsFunction = void (*)(const Constants &, float *, size_t, bool);

struct Constants
{
    GroupsFunction groups = nullptr; // the code for this processor
    bool hlg = false;                // else PQ
    TF encode = TF::Linear; // SRGB, BT709, SMPTE240M or Linear
    bool matrix = false;
    float m[9] = {};
    float yIn[3] = {};
    // The HLG OOTF's Ys^(γ−1): Ys from 2^-30 (below, nothing shows) to 2.
    Power ootf = Power::make(TransferFunction::kHLGSystemGamma - 1.0, -30);
    // The PQ EOTF's two powers. v^(1/m2) from 2^-30 (it is below c1, so black, from 2^-21
    // down) to 4, by a sixth-degree fit: the EOTF's denominator nearly cancels and
    // magnifies its error a hundredfold. x^(1/m1), a power above 6 that no short fit
    // follows, as (x^(1/8m1))^8: three squarings multiply the fit's error by eight only;
    // x below 2^-31 gives below 2^-190, nothing.
    Power pqSignal = Power::make(1.0 / TransferFunction::kPQm2, -30, 6);
    Power pqLight = Power::make(1.0 / (8.0 * TransferFunction::kPQm1), -31);
    // The encoding's power above its linear foot: from 2^-10 to 2^22, far past what the
    // highlight roll-off leaves (at most 1).
    Power encodePower;
};

constexpr int kLanes = 16;
using F16 = float __attribute__((vector_size(4 * kLanes)));
using I16 = int32_t __attribute__((vector_size(4 * kLanes)));

// Each pixel is a long chain of dependent steps (two powers, a division, three curves),
// which keeps one register's sixteen pixels waiting on latencies. Three registers go
// through every step together, three independent instructions each, so that the
// processor always has work while the others wait.
constexpr int kTwins = 3;
constexpr int kGroup = kTwins * kLanes; // pixels per step

struct V
{
    F16 h[kTwins];
};
struct VI
{
    I16 h[kTwins];
};

template<typename R, typename A, typename Op>
[[gnu::always_inline]] inline R each(const A &a, Op op)
{
    R r;
    for (int k = 0; k < kTwins; ++k)
        op(r.h[k], a.h[k]);
    return r;
}

template<typename R, typename A, typename B, typename Op>
[[gnu::always_inline]] inline R each(const A &a, const B &b, Op op)
{
    R r;
    for (int k = 0; k < kTwins; ++k)
        op(r.h[k], a.h[k], b.h[k]);
    return r;
}

[[gnu::always_inline]] inline V splat(float x)
{
    V r;
    for (int k = 0; k < kTwins; ++k)
        r.h[k] = F16{} + x;
    return r;
}

[[gnu::always_inline]] inline V operator+(const V &a, const V &b) { return each<V>(a, b, [](auto &r, const F16 &x, const F16 &y) { r = x + y; }); }
[[gnu::always_inline]] inline V operator-(const V &a, const V &b) { return each<V>(a, b, [](auto &r, const F16 &x, const F16 &y) { r = x - y; }); }
[[gnu::always_inline]] inline V operator*(const V &a, const V &b) { return each<V>(a, b, [](auto &r, const F16 &x, const F16 &y) { r = x * y; }); }
[[gnu::always_inline]] inline V operator/(const V &a, const V &b) { return each<V>(a, b, [](auto &r, const F16 &x, const F16 &y) { r = x / y; }); }
[[gnu::always_inline]] inline V operator+(const V &a, float s) { return each<V>(a, [s](auto &r, const F16 &x) { r = x + s; }); }
[[gnu::always_inline]] inline V operator-(const V &a, float s) { return each<V>(a, [s](auto &r, const F16 &x) { r = x - s; }); }
[[gnu::always_inline]] inline V operator*(const V &a, float s) { return each<V>(a, [s](auto &r, const F16 &x) { r = x * s; }); }
[[gnu::always_inline]] inline V operator+(float s, const V &a) { return a + s; }
[[gnu::always_inline]] inline V operator-(float s, const V &a) { return each<V>(a, [s](auto &r, const F16 &x) { r = s - x; }); }
[[gnu::always_inline]] inline V operator*(float s, const V &a) { return a * s; }
[[gnu::always_inline]] inline V operator/(float s, const V &a) { return each<V>(a, [s](auto &r, const F16 &x) { r = s / x; }); }
[[gnu::always_inline]] inline VI operator<(const V &a, float s) { return each<VI>(a, [s](auto &r, const F16 &x) { r = x < s; }); }
[[gnu::always_inline]] inline VI operator<=(const V &a, float s) { return each<VI>(a, [s](auto &r, const F16 &x) { r = x <= s; }); }
[[gnu::always_inline]] inline VI operator>(const V &a, float s) { return each<VI>(a, [s](auto &r, const F16 &x) { r = x > s; }); }
[[gnu::always_inline]] inline VI operator>=(const V &a, float s) { return each<VI>(a, [s](auto &r, const F16 &x) { r = x >= s; }); }
[[gnu::always_inline]] inline VI operator>(const V &a, const V &b) { return each<VI>(a, b, [](auto &r, const F16 &x, const F16 &y) { r = x > y; }); }
[[gnu::always_inline]] inline VI operator&(const VI &a, int s) { return each<VI>(a, [s](auto &r, const I16 &x) { r = x & s; }); }
[[gnu::always_inline]] inline VI operator|(const VI &a, int s) { return each<VI>(a, [s](auto &r, const I16 &x) { r = x | s; }); }
[[gnu::always_inline]] inline VI operator|(const VI &a, const VI &b) { return each<VI>(a, b, [](auto &r, const I16 &x, const I16 &y) { r = x | y; }); }
[[gnu::always_inline]] inline VI operator+(const VI &a, int s) { return each<VI>(a, [s](auto &r, const I16 &x) { r = x + s; }); }
[[gnu::always_inline]] inline VI operator-(const VI &a, int s) { return each<VI>(a, [s](auto &r, const I16 &x) { r = x - s; }); }
[[gnu::always_inline]] inline VI operator-(const VI &a, const VI &b) { return each<VI>(a, b, [](auto &r, const I16 &x, const I16 &y) { r = x - y; }); }
[[gnu::always_inline]] inline VI operator>>(const VI &a, int s) { return each<VI>(a, [s](auto &r, const I16 &x) { r = x >> s; }); }
[[gnu::always_inline]] inline VI operator<<(const VI &a, int s) { return each<VI>(a, [s](auto &r, const I16 &x) { r = x << s; }); }
[[gnu::always_inline]] inline VI bitsOf(const V &a) { return each<VI>(a, [](auto &r, const F16 &x) { r = (I16)x; }); }
[[gnu::always_inline]] inline V fromBits(const VI &a) { return each<V>(a, [](auto &r, const I16 &x) { r = (F16)x; }); }
[[gnu::always_inline]] inline VI toInt(const V &a) { return each<VI>(a, [](auto &r, const F16 &x) { r = __builtin_convertvector(x, I16); }); }
[[gnu::always_inline]] inline V toFloat(const VI &a) { return each<V>(a, [](auto &r, const I16 &x) { r = __builtin_convertvector(x, F16); }); }

[[gnu::always_inline]] inline V select(const VI &mask, const V &a, const V &b)
{
    V r;
    for (int k = 0; k < kTwins; ++k)
        r.h[k] = mask.h[k] ? a.h[k] : b.h[k];
    return r;
}

// Each lane's value held to [0, highest].
[[gnu::always_inline]] inline VI clamped(const VI &a, int highest)
{
    return each<VI>(a, [highest](auto &r, const I16 &x) {
        r = x < 0 ? I16{} : x;
        r = r > highest ? I16{} + highest : r;
    });
}

[[gnu::always_inline]] inline V magnitude(const V &x)
{
    return fromBits(bitsOf(x) & 0x7fffffff);
}

[[gnu::always_inline]] inline V withSignOf(const V &value, const V &sign)
{
    return fromBits(bitsOf(value) | (bitsOf(sign) & int32_t(0x80000000u)));
}

// 2^y, y clamped to [-126, 127]: the power of two of round(y) in the exponent bits, times
// 2^f for |f| <= 1/2 by a fourth-degree fit (relative error 3e-6).
[[gnu::always_inline]] inline V exp2v(const V &power)
{
    V y = select(power < -126.0f, splat(-126.0f), power);
    y = select(y > 127.0f, splat(127.0f), y);
    constexpr float kRound = 12582912.0f; // 1.5 · 2^23: adding and taking it away rounds
    const V whole = (y + kRound) - kRound;
    const V f = y - whole;
    V p = splat(0.00956051021f);
    p = p * f + 0.0559170392f;
    p = p * f + 0.240249811f;
    p = p * f + 0.693121968f;
    p = p * f + 0.999999191f;
    return p * fromBits((toInt(whole) + 127) << 23);
}

// x^p by its table (kTable) or exp2, and its fit of kDegree, for x > 0; 0 for x <= 0.
template<bool kTable, int kDegree = 4>
[[gnu::always_inline]] inline V powv(const V &x, const Power &w)
{
    static_assert(Power::kEntries == 2 * kLanes, "the table is two registers");
    const VI bits = bitsOf(x);
    const VI exponent = (bits >> 23) - 127;
    V scale;
    if constexpr (kTable) {
        F16 low, high;
        std::memcpy(&low, w.scale, sizeof low);
        std::memcpy(&high, w.scale + kLanes, sizeof high);
        const VI index = clamped(exponent - w.firstExponent, Power::kEntries - 1);
        for (int k = 0; k < kTwins; ++k)
            scale.h[k] = __builtin_shuffle(low, high, index.h[k]);
    } else {
        scale = exp2v(toFloat(exponent) * w.p);
    }
    const V t = fromBits((bits & 0x007fffff) | 0x3f800000) - 1.0f;
    V p = splat(w.c[kDegree]);
    for (int k = kDegree - 1; k >= 0; --k)
        p = p * t + w.c[k];
    return select(x > 0.0f, scale * p, splat(0.0f));
}

// BT.2100 HLG inverse OETF: scene light from the signal (an odd function).
[[gnu::always_inline]] inline V hlgDecode(const V &v)
{
    using T = TransferFunction;
    const V x = magnitude(v);
    const V low = x * x * float(1.0 / 3.0);
    const V e = exp2v(x * float(1.0 / (T::kHLGa * 0.69314718055994530942))
                      - float(T::kHLGc / (T::kHLGa * 0.69314718055994530942)));
    const V high = (e + float(T::kHLGb)) * float(1.0 / 12.0);
    return withSignOf(select(x <= 0.5f, low, high), v);
}

// SMPTE ST 2084 EOTF, relative to SDR reference white (an odd function).
template<bool kTable>
[[gnu::always_inline]] inline V pqDecode(const V &v, const Constants &c)
{
    using T = TransferFunction;
    const V p = powv<kTable, 6>(magnitude(v), c.pqSignal);
    const V num = p - float(T::kPQc1);
    // c2 − c3·p as (c2 − c3) + c3·(1 − p): 1 − p is exact where p lies (above 1/2), and
    // the rounding of c3·p, a hundred times the result, stays out.
    const V den = float(T::kPQc2 - T::kPQc3) + float(T::kPQc3) * (1.0f - p);
    V light = powv<kTable>(select(num > 0.0f, num, splat(0.0f)) / den, c.pqLight);
    light = light * light;
    light = light * light;
    light = light * light;
    return withSignOf(light * float(10000.0 / T::kReferenceWhiteNits), v);
}

// The SDR encodings: a linear segment at the foot, a power above it (odd functions); the
// power is 1/2.4 for sRGB, 0.45 for the others (Constants::encodePower).
struct Encoding
{
    float joint = 0, slope = 1, scale = 1, offset = 0;
};

Encoding encodingOf(TF type)
{
    using T = TransferFunction;
    switch (type) {
    case TF::SRGB:
        return {0.0031308f, 12.92f, 1.055f, 0.055f};
    case TF::BT709:
        return {float(T::kBT709Beta), 4.5f, float(T::kBT709Alpha), float(T::kBT709Alpha - 1.0)};
    case TF::SMPTE240M:
        return {0.0228f, 4.0f, 1.1115f, 0.1115f};
    default:
        return {};
    }
}

template<bool kTable>
[[gnu::always_inline]] inline V sdrEncode(const V &l, const Constants &c, const Encoding &e)
{
    if (c.encode == TF::Linear)
        return l;
    const V x = magnitude(l);
    return withSignOf(select(x < e.joint, x * e.slope, powv<kTable>(x, c.encodePower) * e.scale - e.offset), l);
}

// Straight-colour pixels, as Impl::convert does them.
template<bool kTable>
[[gnu::always_inline]] inline void convertLanes(const Constants &c, V &r, V &g, V &b)
{
    if (c.hlg) {
        r = hlgDecode(r);
        g = hlgDecode(g);
        b = hlgDecode(b);
        // BT.2100 OOTF: display light = peak · Ys^(γ−1) · E, relative to reference white.
        const V ys = c.yIn[0] * r + c.yIn[1] * g + c.yIn[2] * b;
        const V k = powv<kTable>(ys, c.ootf) * float(kPeak / kRefWhite);
        r = r * k;
        g = g * k;
        b = b * k;
    } else {
        r = pqDecode<kTable>(r, c);
        g = pqDecode<kTable>(g, c);
        b = pqDecode<kTable>(b, c);
    }
    if (c.matrix) {
        const V nr = c.m[0] * r + c.m[1] * g + c.m[2] * b;
        const V ng = c.m[3] * r + c.m[4] * g + c.m[5] * b;
        const V nb = c.m[6] * r + c.m[7] * g + c.m[8] * b;
        r = nr;
        g = ng;
        b = nb;
    }
    // The highlight roll-off on the brightest channel, as Impl::convert.
    const float knee = float(kKnee), span = float(1.0 - kKnee), white = float(kPeak / kRefWhite);
    const double mm = (kPeak / kRefWhite - kKnee) / (1.0 - kKnee);
    const V peak = select(r > g, r, g);
    const V brightest = select(b > peak, b, peak);
    const V x = select(brightest < white, brightest, splat(white));
    const V u = (x - knee) * (1.0f / span);
    const V y = knee + span * u * (1.0f + u * float(1.0 / (mm * mm))) / (1.0f + u);
    const VI above = brightest > knee;
    const V k = select(above, y / select(above, brightest, splat(1.0f)), splat(1.0f));
    const Encoding encoding = encodingOf(c.encode);
    r = sdrEncode<kTable>(r * k, c, encoding);
    g = sdrEncode<kTable>(g * k, c, encoding);
    b = sdrEncode<kTable>(b * k, c, encoding);
}

// Shuffle masks between RGBA pixels and planes, for one register: two registers of pixels
// give eight R and eight G (or B and A); two such halves give a plane, and back.
constexpr int kHalf = kLanes / 2;
constexpr int pickRG(int j) { return j < kHalf ? 4 * j : 4 * (j - kHalf) + 1; }
constexpr int pickBA(int j) { return j < kHalf ? 4 * j + 2 : 4 * (j - kHalf) + 3; }
constexpr int lowHalves(int j) { return j < kHalf ? j : j + kHalf; }
constexpr int highHalves(int j) { return j < kHalf ? j + kHalf : j + kLanes; }
// Pixel q's R, G, B, A from [R half, G half] and [B half, A half].
constexpr int backIndex(int q, int channel)
{
    return channel == 0 ? q : channel == 1 ? kHalf + q : channel == 2 ? kLanes + q : kLanes + kHalf + q;
}
constexpr int firstPixels(int j) { return backIndex(j / 4, j % 4); }
constexpr int secondPixels(int j) { return backIndex(kLanes / 4 + j / 4, j % 4); }
// A mask as a variable rather than a function's result: a function returning a vector this
// wide is a call GCC warns about outside AVX-512 code.
template<int (*Index)(int), typename Lanes>
constexpr I16 kLaneMask = {};
template<int (*Index)(int), size_t... I>
constexpr I16 kLaneMask<Index, std::index_sequence<I...>> = I16{Index(int(I))...};
using AllLanes = std::make_index_sequence<kLanes>;
constexpr I16 kPickRG = kLaneMask<pickRG, AllLanes>;
constexpr I16 kPickBA = kLaneMask<pickBA, AllLanes>;
constexpr I16 kLowHalves = kLaneMask<lowHalves, AllLanes>;
constexpr I16 kHighHalves = kLaneMask<highHalves, AllLanes>;
constexpr I16 kFirstPixels = kLaneMask<firstPixels, AllLanes>;
constexpr I16 kSecondPixels = kLaneMask<secondPixels, AllLanes>;

// Groups of kGroup RGBA pixels, in place; compiled once per instruction set below.
template<bool kTable>
[[gnu::always_inline]] inline void convertGroupsOf(const Constants &c, float *rgba, size_t groups, bool premultiplied)
{
    for (size_t i = 0; i < groups; ++i) {
        float *base = rgba + 4 * kGroup * i;
        V r, g, b, a;
        for (int k = 0; k < kTwins; ++k) {
            float *p = base + 4 * kLanes * k;
            F16 v0, v1, v2, v3;
            std::memcpy(&v0, p, sizeof(F16));
            std::memcpy(&v1, p + kLanes, sizeof(F16));
            std::memcpy(&v2, p + 2 * kLanes, sizeof(F16));
            std::memcpy(&v3, p + 3 * kLanes, sizeof(F16));
            const F16 rg0 = __builtin_shuffle(v0, v1, kPickRG), ba0 = __builtin_shuffle(v0, v1, kPickBA);
            const F16 rg1 = __builtin_shuffle(v2, v3, kPickRG), ba1 = __builtin_shuffle(v2, v3, kPickBA);
            r.h[k] = __builtin_shuffle(rg0, rg1, kLowHalves);
            g.h[k] = __builtin_shuffle(rg0, rg1, kHighHalves);
            b.h[k] = __builtin_shuffle(ba0, ba1, kLowHalves);
            a.h[k] = __builtin_shuffle(ba0, ba1, kHighHalves);
        }
        // One call of the conversion for both kinds of colour: each inlined copy is a large
        // body for every instruction set, and a second one doubled the compile time.
        const VI visible = a > 0.0f;
        const V r0 = r, g0 = g, b0 = b;
        if (premultiplied) {
            // x · (1/1) is x: opaque pixels come out as they would straight.
            const V inv = select(visible, 1.0f / a, splat(0.0f));
            r = r * inv;
            g = g * inv;
            b = b * inv;
        }
        convertLanes<kTable>(c, r, g, b);
        if (premultiplied) {
            // Fully transparent pixels carry no colour and are left as they were.
            r = select(visible, r * a, r0);
            g = select(visible, g * a, g0);
            b = select(visible, b * a, b0);
        }
        for (int k = 0; k < kTwins; ++k) {
            float *p = base + 4 * kLanes * k;
            const F16 rgA = __builtin_shuffle(r.h[k], g.h[k], kLowHalves);
            const F16 rgB = __builtin_shuffle(r.h[k], g.h[k], kHighHalves);
            const F16 baA = __builtin_shuffle(b.h[k], a.h[k], kLowHalves);
            const F16 baB = __builtin_shuffle(b.h[k], a.h[k], kHighHalves);
            const F16 v0 = __builtin_shuffle(rgA, baA, kFirstPixels), v1 = __builtin_shuffle(rgA, baA, kSecondPixels);
            const F16 v2 = __builtin_shuffle(rgB, baB, kFirstPixels), v3 = __builtin_shuffle(rgB, baB, kSecondPixels);
            std::memcpy(p, &v0, sizeof(F16));
            std::memcpy(p + kLanes, &v1, sizeof(F16));
            std::memcpy(p + 2 * kLanes, &v2, sizeof(F16));
            std::memcpy(p + 3 * kLanes, &v3, sizeof(F16));
        }
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
[[gnu::target("arch=x86-64-v4")]] void convertGroupsAVX512(const Constants &c, float *rgba, size_t groups,
                                                          bool premultiplied)
{
    convertGroupsOf<true>(c, rgba, groups, premultiplied);
}

[[gnu::target("arch=x86-64-v3")]] void convertGroupsAVX2(const Constants &c, float *rgba, size_t groups,
                                                        bool premultiplied)
{
    convertGroupsOf<false>(c, rgba, groups, premultiplied);
}
#endif

void convertGroupsPlain(const Constants &c, float *rgba, size_t groups, bool premultiplied)
{
    convertGroupsOf<false>(c, rgba, groups, premultiplied);
}

// The widest code the processor runs, or none wider than `widest`.
GroupsFunction groupsFunction(ColorConverter::VectorCode widest)
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx512 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("x86-64-v4");
    }();
    static const bool avx2 = __builtin_cpu_supports("x86-64-v3");
    if (avx512 && widest == ColorConverter::VectorCode::Widest)
        return &convertGroupsAVX512;
    if (avx2)
        return &convertGroupsAVX2;
#endif
    (void)widest;
    return &convertGroupsPlain;
}

// Any count: whole groups in place, the last few pixels through a padded group, so that
// every pixel comes out the same wherever it sits.
void convert(const Constants &c, float *rgba, size_t pixelCount, bool premultiplied)
{
    const size_t groups = pixelCount / kGroup;
    c.groups(c, rgba, groups, premultiplied);
    const size_t rest = pixelCount - groups * kGroup;
    if (rest == 0)
        return;
    alignas(64) float tail[4 * kGroup] = {};
    std::memcpy(tail, rgba + 4 * kGroup * groups, rest * 4 * sizeof(float));
    c.groups(c, tail, 1, premultiplied);
    std::memcpy(rgba + 4 * kGroup * groups, tail, rest * 4 * sizeof(float));
}

} // namespace colorconvertervec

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
    const colorconverter::Curve *decodeCurve = nullptr;
    const colorconverter::Curve *encodeCurve = nullptr;
    const colorconverter::Curve *ootf = nullptr;
    const colorconverter::Curve *inverseOotf = nullptr;
    // HDR → SDR takes the vector path instead.
    std::unique_ptr<const colorconvertervec::Constants> vector;
    // opaqueCodeTable(), made on first use.
    mutable std::once_flag codeTableOnce;
    mutable std::array<float, 256> codeTable{};

    void convert(colorconverter::Block &blk) const;
};

// Always a whole block (the last one padded), so that every loop has a constant trip count
// and vectorises without a scalar tail.
void ColorConverter::Impl::convert(colorconverter::Block &blk) const
{
    using namespace colorconverter;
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
    using namespace colorconverter;
    if (ColorSpace::convertsAsItIs(from, to))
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
    const bool sdrEncoding = toTransfer == TF::SRGB || toTransfer == TF::BT709 || toTransfer == TF::SMPTE240M
        || toTransfer == TF::Linear;
    if (d.toneMap && (fromTransfer == TF::HLG || fromTransfer == TF::PQ) && sdrEncoding && vectorCode() != VectorCode::Off) {
        // The fits depend on the curves alone: made once.
        static const colorconvertervec::Constants fitted;
        static const colorconvertervec::Power srgbPower = colorconvertervec::Power::make(1.0 / 2.4, -10);
        static const colorconvertervec::Power videoPower = colorconvertervec::Power::make(0.45, -10);
        auto vector = std::make_unique<colorconvertervec::Constants>(fitted);
        colorconvertervec::Constants &c = *vector;
        c.groups = colorconvertervec::groupsFunction(vectorCode());
        c.hlg = fromTransfer == TF::HLG;
        c.encode = toTransfer;
        c.encodePower = toTransfer == TF::SRGB ? srgbPower : videoPower;
        c.matrix = d.matrix;
        std::copy(std::begin(d.m), std::end(d.m), c.m);
        std::copy(std::begin(d.yIn), std::end(d.yIn), c.yIn);
        d.vector = std::move(vector);
    }
}

namespace {
std::atomic<ColorConverter::VectorCode> &vectorCodeSwitch()
{
    static std::atomic<ColorConverter::VectorCode> code{ColorConverter::VectorCode::Widest};
    return code;
}
} // namespace

ColorConverter::VectorCode ColorConverter::vectorCode()
{
    return vectorCodeSwitch().load();
}

void ColorConverter::setVectorCode(VectorCode code)
{
    vectorCodeSwitch().store(code);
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

const float *ColorConverter::opaqueCodeTable() const
{
    if (!m_impl)
        return nullptr;
    const Impl &d = *m_impl;
    if (d.vector || d.matrix || d.hlgIn || d.hlgOut || d.toneMap)
        return nullptr;
    std::call_once(d.codeTableOnce, [&] {
        // The codes as grey opaque pixels through the converter itself: each channel meets
        // the same curves alone, so the red of each is the value for its code.
        std::vector<float> grey(256 * 4);
        for (int v = 0; v < 256; ++v) {
            const float unit = float(v) / 255.0f;
            grey[size_t(4 * v)] = grey[size_t(4 * v + 1)] = grey[size_t(4 * v + 2)] = unit;
            grey[size_t(4 * v + 3)] = 1.0f;
        }
        convertPremultipliedRange(grey.data(), 256);
        for (int v = 0; v < 256; ++v)
            d.codeTable[size_t(v)] = grey[size_t(4 * v)];
    });
    return d.codeTable.data();
}

void ColorConverter::convertUnpremultiplied(float *rgba, size_t pixelCount) const
{
    if (!m_impl)
        return;
    forChunks(rgba, pixelCount, [this](float *p, size_t n) { convertUnpremultipliedRange(p, n); });
}

void ColorConverter::convertPremultipliedRange(float *rgba, size_t pixelCount) const
{
    using namespace colorconverter;
    if (m_impl->vector) {
        colorconvertervec::convert(*m_impl->vector, rgba, pixelCount, true);
        return;
    }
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
    using namespace colorconverter;
    if (m_impl->vector) {
        colorconvertervec::convert(*m_impl->vector, rgba, pixelCount, false);
        return;
    }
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
    using namespace colorconverter;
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
