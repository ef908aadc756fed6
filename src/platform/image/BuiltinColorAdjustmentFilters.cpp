// Colour adjustment built-ins: colour controls, exposure, gamma, hue, vibrance, white point,
// temperature and tint, the two polynomials and the colour cube. Each is one per-pixel
// colour kernel whose parameters are folded into the kernel function when the output
// image is made, so a chain of them runs fused on each strip.
#include "platform/image/ColorToneFilter.h"
#include "platform/image/GammaTable.h"
#include "platform/image/KernelMath.h"
#include "platform/image/TransferFunction.h"
#include "platform/image/WideFloats.h"

#include <QByteArray>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace colortone {
namespace {

using Matrix3 = std::array<std::array<double, 3>, 3>;

Matrix3 multiply(const Matrix3 &a, const Matrix3 &b)
{
    Matrix3 m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                m[i][j] += a[i][k] * b[k][j];
    return m;
}

Matrix3 inverse(const Matrix3 &m)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix3 r{};
    r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return r;
}

struct Matrix3f {
    float m[9];
    explicit Matrix3f(const Matrix3 &d)
    {
        for (int i = 0; i < 9; ++i)
            m[i] = float(d[size_t(i / 3)][size_t(i % 3)]);
    }
    void apply(float c[4]) const
    {
        const float r = c[0], g = c[1], b = c[2];
        c[0] = m[0] * r + m[1] * g + m[2] * b;
        c[1] = m[3] * r + m[4] * g + m[5] * b;
        c[2] = m[6] * r + m[7] * g + m[8] * b;
    }
};

// Hue rotation about the grey axis in the Rec. 709 Y'CbCr plane: luma is kept exactly.
Matrix3 hueMatrix(double angle)
{
    const double kr = kernelmath::kLuma709Red, kb = kernelmath::kLuma709Blue, kg = kernelmath::kLuma709Green;
    const double cs = std::cos(angle), sn = std::sin(angle);
    Matrix3 m{};
    for (int col = 0; col < 3; ++col) {
        const double rgb[3] = {col == 0 ? 1.0 : 0.0, col == 1 ? 1.0 : 0.0, col == 2 ? 1.0 : 0.0};
        const double y = kr * rgb[0] + kg * rgb[1] + kb * rgb[2];
        const double cb = (rgb[2] - y) / (2 * (1 - kb)), cr = (rgb[0] - y) / (2 * (1 - kr));
        const double cb2 = cs * cb - sn * cr, cr2 = sn * cb + cs * cr;
        const double r = y + 2 * (1 - kr) * cr2, b = y + 2 * (1 - kb) * cb2;
        const double g = (y - kr * r - kb * b) / kg;
        m[0][size_t(col)] = r, m[1][size_t(col)] = g, m[2][size_t(col)] = b;
    }
    return m;
}

// --- Temperature and tint --------------------------------------------------------------

// Chromaticity (CIE 1960 u, v) of a Planckian radiator (Krystek's approximation).
std::array<double, 2> planckianUV(double kelvin)
{
    const double t = std::clamp(kelvin, 1000.0, 15000.0);
    const double u = (0.860117757 + 1.54118254e-4 * t + 1.28641212e-7 * t * t) / (1 + 8.42420235e-4 * t + 7.08145163e-7 * t * t);
    const double v = (0.317398726 + 4.22806245e-5 * t + 4.20481691e-8 * t * t) / (1 - 2.89741816e-5 * t + 1.61456053e-7 * t * t);
    return {u, v};
}

// XYZ (Y = 1) of the white at `kelvin`, moved `tint` along the isotherm: positive towards
// magenta (below the locus), negative towards green.
std::array<double, 3> whiteOf(double kelvin, double tint)
{
    auto [u, v] = planckianUV(kelvin);
    const auto a = planckianUV(kelvin - 10), b = planckianUV(kelvin + 10);
    double nu = b[1] - a[1], nv = -(b[0] - a[0]);
    const double len = std::hypot(nu, nv);
    if (len > 0) {
        nu /= len, nv /= len;
        if (nv > 0)
            nu = -nu, nv = -nv;
        u += tint / 3000.0 * nu;
        v += tint / 3000.0 * nv;
    }
    const double d = 2 * u - 8 * v + 4;
    const double x = 3 * u / d, y = 2 * v / d;
    return {x / y, 1.0, (1 - x - y) / y};
}

// Linear-light RGB (Rec. 709 primaries) → linear RGB adapting the white of `from` to `to`
// (Bradford).
Matrix3 temperatureMatrix(const Vector &from, const Vector &to)
{
    const Matrix3 rgbToXyz{{{0.4124564, 0.3575761, 0.1804375}, {0.2126729, 0.7151522, 0.0721750}, {0.0193339, 0.1191920, 0.9503041}}};
    const Matrix3 bradford{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    const auto ws = whiteOf(from.x(), from.y()), wd = whiteOf(to.x(), to.y());
    Matrix3 scale{};
    for (int i = 0; i < 3; ++i) {
        double cs = 0, cd = 0;
        for (int k = 0; k < 3; ++k)
            cs += bradford[size_t(i)][size_t(k)] * ws[size_t(k)], cd += bradford[size_t(i)][size_t(k)] * wd[size_t(k)];
        scale[size_t(i)][size_t(i)] = cs != 0 ? cd / cs : 1.0;
    }
    const Matrix3 cone = multiply(inverse(bradford), multiply(scale, bradford));
    return multiply(inverse(rgbToXyz), multiply(cone, rgbToXyz));
}

// --- Colour cube -------------------------------------------------------------------------

QByteArray identityCube(int d)
{
    QByteArray data(qsizetype(16) * d * d * d, Qt::Uninitialized);
    float *f = reinterpret_cast<float *>(data.data());
    for (int b = 0; b < d; ++b)
        for (int g = 0; g < d; ++g)
            for (int r = 0; r < d; ++r) {
                float *e = f + 4 * (r + d * (g + d * b));
                e[0] = float(r) / float(d - 1), e[1] = float(g) / float(d - 1), e[2] = float(b) / float(d - 1), e[3] = 1;
            }
    return data;
}

// Trilinear look-up of each pixel of a span in a d³ table of premultiplied RGBA entries (red
// fastest). The result, premultiplied by the entry's alpha and scaled by the pixel's alpha,
// is handed back as straight colour. A table whose entries are all opaque gives alpha 1
// exactly, so that version leaves alpha and the division out (the bits are the same).
//
// Components are clamped to [0, 1] with NaN going to 0, so that no index leaves the table.
inline float cubeCoordinate(float v) { return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f; }

template<bool kOpaque>
void interpolateCubeFrom(const PlanarSpan &s, int from, const float *cube, int d)
{
    const float top = float(d - 1);
    for (int i = from; i < s.count; ++i) {
        const float at[3] = {cubeCoordinate(s.r[i]) * top, cubeCoordinate(s.g[i]) * top,
                             cubeCoordinate(s.b[i]) * top};
        float o[4];
        kernelmath::sampleCube(cube, d, at, o);
        if constexpr (kOpaque) {
            s.r[i] = o[0], s.g[i] = o[1], s.b[i] = o[2];
        } else {
            const float alpha = o[3];
            const float inverse = alpha > 0 ? 1 / alpha : 0;
            s.r[i] = o[0] * inverse, s.g[i] = o[1] * inverse, s.b[i] = o[2] * inverse;
            s.a[i] = alpha * s.a[i];
        }
    }
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
// Eight pixels at a time: their coordinates, corners and fractions as vectors, then each
// pair of pixels' corners as two four-component loads in one register (gathers would read
// every component separately, three times the loads). One pixel at a time the look-up was
// bound by its scalar arithmetic. The blends are the default path's, in the same order and
// without fused multiply-adds, so the bits match.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 cubeLerp8(__m256 p, __m256 q, __m256 t)
{
    return _mm256_add_ps(p, _mm256_mul_ps(_mm256_sub_ps(q, p), t));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256 cubeCoordinate8(__m256 v, __m256 top)
{
    const __m256 positive = _mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GT_OQ);
    return _mm256_mul_ps(_mm256_and_ps(positive, _mm256_min_ps(v, _mm256_set1_ps(1.0f))), top);
}

// The entries at offsets `first` of `a` and `second` of `b`, side by side.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256 cubePair(const float *a, int first, const float *b, int second)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(a + first)), _mm_loadu_ps(b + second), 1);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256 cubePairOf(float first, float second)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_set1_ps(first)), _mm_set1_ps(second), 1);
}

template<bool kOpaque>
[[gnu::target("avx2")]] int interpolateCubeAvx2(const PlanarSpan &s, const float *cube, int d)
{
    const __m256 top = _mm256_set1_ps(float(d - 1));
    const __m256i last = _mm256_set1_epi32(d - 1);
    const __m256i stepX = _mm256_set1_epi32(4), stepY = _mm256_set1_epi32(4 * d), stepZ = _mm256_set1_epi32(4 * d * d);
    alignas(32) int at[8], dx[8], dy[8], dz[8];
    alignas(32) float tx[8], ty[8], tz[8];
    alignas(32) float o[4][8];
    alignas(32) float pair[8];
    int i = 0;
    for (; i + 8 <= s.count; i += 8) {
        const __m256 x = cubeCoordinate8(_mm256_loadu_ps(s.r + i), top);
        const __m256 y = cubeCoordinate8(_mm256_loadu_ps(s.g + i), top);
        const __m256 z = cubeCoordinate8(_mm256_loadu_ps(s.b + i), top);
        const __m256i lx = _mm256_min_epi32(_mm256_cvttps_epi32(x), last);
        const __m256i ly = _mm256_min_epi32(_mm256_cvttps_epi32(y), last);
        const __m256i lz = _mm256_min_epi32(_mm256_cvttps_epi32(z), last);
        _mm256_store_ps(tx, _mm256_sub_ps(x, _mm256_cvtepi32_ps(lx)));
        _mm256_store_ps(ty, _mm256_sub_ps(y, _mm256_cvtepi32_ps(ly)));
        _mm256_store_ps(tz, _mm256_sub_ps(z, _mm256_cvtepi32_ps(lz)));
        // The next entry along each axis, or the same one at the last.
        _mm256_store_si256(reinterpret_cast<__m256i *>(dx), _mm256_andnot_si256(_mm256_cmpeq_epi32(lx, last), stepX));
        _mm256_store_si256(reinterpret_cast<__m256i *>(dy), _mm256_andnot_si256(_mm256_cmpeq_epi32(ly, last), stepY));
        _mm256_store_si256(reinterpret_cast<__m256i *>(dz), _mm256_andnot_si256(_mm256_cmpeq_epi32(lz, last), stepZ));
        _mm256_store_si256(reinterpret_cast<__m256i *>(at),
                           _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(lx, 2), _mm256_mullo_epi32(ly, stepY)),
                                            _mm256_mullo_epi32(lz, stepZ)));
        for (int k = 0; k < 8; k += 2) {
            const float *p = cube + at[k], *q = cube + at[k + 1];
            const int px = dx[k], qx = dx[k + 1], py = dy[k], qy = dy[k + 1], pz = dz[k], qz = dz[k + 1];
            const __m256 fx = cubePairOf(tx[k], tx[k + 1]);
            const __m256 c00 = cubeLerp8(cubePair(p, 0, q, 0), cubePair(p, px, q, qx), fx);
            const __m256 c10 = cubeLerp8(cubePair(p, py, q, qy), cubePair(p, py + px, q, qy + qx), fx);
            const __m256 c01 = cubeLerp8(cubePair(p, pz, q, qz), cubePair(p, pz + px, q, qz + qx), fx);
            const __m256 c11 = cubeLerp8(cubePair(p, pz + py, q, qz + qy), cubePair(p, pz + py + px, q, qz + qy + qx), fx);
            const __m256 fy = cubePairOf(ty[k], ty[k + 1]);
            _mm256_store_ps(pair, cubeLerp8(cubeLerp8(c00, c10, fy), cubeLerp8(c01, c11, fy), cubePairOf(tz[k], tz[k + 1])));
            for (int c = 0; c < 4; ++c) {
                o[c][k] = pair[c];
                o[c][k + 1] = pair[4 + c];
            }
        }
        __m256 red = _mm256_load_ps(o[0]), green = _mm256_load_ps(o[1]), blue = _mm256_load_ps(o[2]);
        if constexpr (!kOpaque) {
            const __m256 alpha = _mm256_load_ps(o[3]);
            const __m256 visible = _mm256_cmp_ps(alpha, _mm256_setzero_ps(), _CMP_GT_OQ);
            const __m256 inverse = _mm256_and_ps(visible, _mm256_div_ps(_mm256_set1_ps(1.0f), alpha));
            red = _mm256_mul_ps(red, inverse);
            green = _mm256_mul_ps(green, inverse);
            blue = _mm256_mul_ps(blue, inverse);
            _mm256_storeu_ps(s.a + i, _mm256_mul_ps(alpha, _mm256_loadu_ps(s.a + i)));
        }
        _mm256_storeu_ps(s.r + i, red);
        _mm256_storeu_ps(s.g + i, green);
        _mm256_storeu_ps(s.b + i, blue);
    }
    return i;
}
#endif

template<bool kOpaque>
void interpolateCube(const PlanarSpan &s, const float *cube, int d)
{
    int done = 0;
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        done = interpolateCubeAvx2<kOpaque>(s, cube, d);
#endif
    interpolateCubeFrom<kOpaque>(s, done, cube, d);
}

// Whether every entry's alpha is 1.
bool cubeIsOpaque(const float *cube, size_t entries)
{
    bool opaque = true;
    for (size_t i = 0; i < entries; ++i)
        opaque &= cube[4 * i + 3] == 1.0f;
    return opaque;
}

Image colorCube(const ColorToneFilter &f)
{
    const Image in = f.image();
    const double dim = f.number("inputCubeDimension");
    if (in.isNull() || !(dim >= 2 && dim <= 128) || dim != std::floor(dim))
        return {};
    const int d = int(dim);
    const QByteArray data = f.valueForKey(QStringLiteral("inputCubeData")).toByteArray();
    const size_t floats = size_t(4) * size_t(d) * size_t(d) * size_t(d);
    // A table of any other length is refused: reading it would run past its end (or
    // silently use a misshapen table).
    if (size_t(data.size()) != floats * sizeof(float))
        return {};
    // The table is shared with the input value (no copy per output image); a table whose
    // bytes are not float-aligned is copied once.
    QByteArray table = data;
    if (reinterpret_cast<quintptr>(table.constData()) % alignof(float) != 0)
        table = QByteArray(data.constData(), data.size());
    const float *entries = reinterpret_cast<const float *>(table.constData());
    if (cubeIsOpaque(entries, floats / 4))
        return applyPlanar("CIColorCube", in, [table, d](const PlanarSpan &s) {
            interpolateCube<true>(s, reinterpret_cast<const float *>(table.constData()), d);
        }, ColorKernel::Alpha::Changed);
    return applyPlanar(
        "CIColorCube", in,
        [table, d](const PlanarSpan &s) {
            interpolateCube<false>(s, reinterpret_cast<const float *>(table.constData()), d);
        },
        ColorKernel::Alpha::Changed);
}

QVariant vec(std::initializer_list<double> v) { return QVariant::fromValue(Vector(v)); }

// The colour controls, ((l + s × (c − l) + brightness) − ½) × contrast + ½ for each channel
// c of a pixel whose luma is l, gathered into s × contrast × c + ((1 − s) × contrast × l +
// (brightness − ½) × contrast + ½): per channel one multiply and one addition to a sum the
// three share, where the form as written takes three and three.
struct Controls {
    float gain, lumaGain, offset;
    Controls(float s, float brightness, float contrast)
        : gain(float(double(s) * contrast)), lumaGain(float((1 - double(s)) * contrast)),
          offset(float((double(brightness) - 0.5) * contrast + 0.5))
    {
    }
};

// The controls of one pixel, each product and sum rounded on its own: a process with
// AVX-512 runs every pixel through controlsWide instead, which rounds each product and the
// sum after it once.
inline void controlPixel(float c[4], const Controls &m)
{
    const float shared = m.lumaGain * luma(c) + m.offset;
    for (int i = 0; i < 3; ++i)
        c[i] = m.gain * c[i] + shared;
}

#if defined(OMBREL_HAVE_WIDE_FLOATS)
// The three channels of sixteen pixels with the controls applied, each product and the sum
// after it rounded once.
[[gnu::target("avx512f"), gnu::always_inline]] inline void controlled(__m512 &red, __m512 &green, __m512 &blue,
                                                                     const Controls &m)
{
    const __m512 l = _mm512_fmadd_ps(_mm512_set1_ps(float(kernelmath::kLuma709Blue)), blue,
                                     _mm512_fmadd_ps(_mm512_set1_ps(float(kernelmath::kLuma709Green)), green,
                                                     wide::mul(_mm512_set1_ps(float(kernelmath::kLuma709Red)), red)));
    const __m512 gain = _mm512_set1_ps(m.gain);
    const __m512 shared = _mm512_fmadd_ps(_mm512_set1_ps(m.lumaGain), l, _mm512_set1_ps(m.offset));
    red = _mm512_fmadd_ps(gain, red, shared);
    green = _mm512_fmadd_ps(gain, green, shared);
    blue = _mm512_fmadd_ps(gain, blue, shared);
}

// The colour controls of a run sixteen pixels at a time, the last few as a vector whose lanes
// past them are neither read nor written: every pixel takes the same steps wherever it falls.
[[gnu::target("avx512f")]] void controlsWide(const PlanarSpan &span, const Controls &m)
{
    float *const r = span.r, *const g = span.g, *const b = span.b;
    const int n = span.count;
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        __m512 red = _mm512_loadu_ps(r + i), green = _mm512_loadu_ps(g + i), blue = _mm512_loadu_ps(b + i);
        controlled(red, green, blue, m);
        _mm512_storeu_ps(r + i, red);
        _mm512_storeu_ps(g + i, green);
        _mm512_storeu_ps(b + i, blue);
    }
    if (i < n) {
        const __mmask16 lanes = __mmask16((1u << (n - i)) - 1);
        __m512 red = _mm512_maskz_loadu_ps(lanes, r + i), green = _mm512_maskz_loadu_ps(lanes, g + i),
               blue = _mm512_maskz_loadu_ps(lanes, b + i);
        controlled(red, green, blue, m);
        _mm512_mask_storeu_ps(r + i, lanes, red);
        _mm512_mask_storeu_ps(g + i, lanes, green);
        _mm512_mask_storeu_ps(b + i, lanes, blue);
    }
}
#endif

} // namespace

void registerColorAdjustmentFilters()
{
    const FilterInput image = FilterInput::image(kCIInputImageKey);
    const QStringList adjust{kCICategoryColorAdjustment};

    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIColorControls"), QStringLiteral("Color Controls"), adjust,
        {image, FilterInput::number(QStringLiteral("inputSaturation"), 1).range(0, {}).slider(0, 2).identity(1),
         FilterInput::number(QStringLiteral("inputBrightness"), 0).range(-1, {}).slider(-1, 1).identity(0),
         FilterInput::number(QStringLiteral("inputContrast"), 1).range(0, {}).slider(0.25, 4).identity(1)},
        [](const ColorToneFilter &f) {
            const float s = float(f.number("inputSaturation")), br = float(f.number("inputBrightness")),
                        k = float(f.number("inputContrast"));
            if (s == 1 && br == 0 && k == 1)
                return f.image(); // nothing to do: keep the chain short
            const Controls m(s, br, k);
            const auto control = [m](float c[4]) { controlPixel(c, m); };
            return applyPlanar("CIColorControls", f.image(), [m, control](const PlanarSpan &span) {
#if defined(OMBREL_HAVE_WIDE_FLOATS)
                if (wide::available()) {
                    controlsWide(span, m);
                    return;
                }
#endif
                runPerPixel<false, false>(span, control);
            });
        });

    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIExposureAdjust"), QStringLiteral("Exposure Adjust"), adjust,
        {image, FilterInput::number(QStringLiteral("inputEV"), 0).slider(-10, 10).identity(0).display(QStringLiteral("EV"))},
        [](const ColorToneFilter &f) {
            const float gain = float(std::exp2(f.number("inputEV")));
            if (gain == 1)
                return f.image();
            return applyPerPixel("CIExposureAdjust", f.image(), [gain](float c[4]) {
                c[0] *= gain, c[1] *= gain, c[2] *= gain;
            });
        });

    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIGammaAdjust"), QStringLiteral("Gamma Adjust"), adjust,
        {image, FilterInput::number(QStringLiteral("inputPower"), 1).slider(0.25, 4).identity(1)},
        [](const ColorToneFilter &f) {
            const float p = float(f.number("inputPower"));
            if (p == 1)
                return f.image();
            // Negative components (out-of-gamut values) keep their sign. A table shared by
            // the kernel's copies stands in for pow over [0, 1].
            const auto table = std::make_shared<const GammaTable>(p);
            return applyPlanar("CIGammaAdjust", f.image(), [table](const PlanarSpan &s) {
                table->apply(s.r, s.count);
                table->apply(s.g, s.count);
                table->apply(s.b, s.count);
            });
        });

    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIHueAdjust"), QStringLiteral("Hue Adjust"), adjust,
        {image, FilterInput::number(QStringLiteral("inputAngle"), 0, kCIAttributeTypeAngle)
                    .slider(-std::numbers::pi, std::numbers::pi).identity(0)},
        [](const ColorToneFilter &f) {
            const double angle = f.number("inputAngle");
            if (angle == 0)
                return f.image();
            const Matrix3f m(hueMatrix(angle));
            return applyPerPixel("CIHueAdjust", f.image(), [m](float c[4]) { m.apply(c); });
        });

    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIVibrance"), QStringLiteral("Vibrance"), adjust,
        {image, FilterInput::number(QStringLiteral("inputAmount"), 0).range(-1, 1).slider(-1, 1).identity(0)},
        [](const ColorToneFilter &f) {
            const float amount = float(f.number("inputAmount"));
            if (amount == 0)
                return f.image();
            // Saturation scaled by 1 + amount·(1 − s), s = max − min: dull colours move most,
            // greys (no chroma) not at all.
            return applyPerPixel("CIVibrance", f.image(), [amount](float c[4]) {
                const float sat = kernelmath::clamp01(std::max(c[0], std::max(c[1], c[2])) - std::min(c[0], std::min(c[1], c[2])));
                const float k = 1 + amount * (1 - sat);
                const float l = luma(c);
                for (int i = 0; i < 3; ++i)
                    c[i] = l + (c[i] - l) * k;
            });
        });

    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIWhitePointAdjust"), QStringLiteral("White Point Adjust"), adjust,
        {image, FilterInput::color(QStringLiteral("inputColor"), QVariant::fromValue(Color(1, 1, 1, 1)))
                    .identity(QVariant::fromValue(Color(1, 1, 1, 1)))},
        [](const ColorToneFilter &f) {
            const Color w = f.color("inputColor");
            const float r = float(w.r), g = float(w.g), b = float(w.b);
            if (r == 1 && g == 1 && b == 1)
                return f.image();
            return applyPerPixel("CIWhitePointAdjust", f.image(), [r, g, b](float c[4]) {
                c[0] *= r, c[1] *= g, c[2] *= b;
            });
        });

    ColorToneFilter::registerBuiltin(
        QStringLiteral("CITemperatureAndTint"), QStringLiteral("Temperature and Tint"), adjust,
        {image,
         FilterInput::vector(QStringLiteral("inputNeutral"), vec({6500, 0}), kCIAttributeTypeOffset).identity(vec({6500, 0})),
         FilterInput::vector(QStringLiteral("inputTargetNeutral"), vec({6500, 0}), kCIAttributeTypeOffset)
             .identity(vec({6500, 0}))},
        [](const ColorToneFilter &f) {
            const Vector from = f.vector("inputNeutral"), to = f.vector("inputTargetNeutral");
            if (from.x() == to.x() && from.y() == to.y())
                return f.image();
            // Adapted in linear light; working values are taken as sRGB-encoded.
            const Matrix3f m(temperatureMatrix(from, to));
            return applyPerPixel("CITemperatureAndTint", f.image(), [m](float c[4]) {
                for (int i = 0; i < 3; ++i)
                    c[i] = TransferFunction::srgbToLinear(c[i]);
                m.apply(c);
                for (int i = 0; i < 3; ++i)
                    c[i] = TransferFunction::srgbFromLinear(c[i]);
            });
        });

    const QVariant polyIdentity = vec({0, 1, 0, 0});
    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIColorPolynomial"), QStringLiteral("Color Polynomial"), adjust,
        {image, FilterInput::vector(QStringLiteral("inputRedCoefficients"), polyIdentity).identity(polyIdentity),
         FilterInput::vector(QStringLiteral("inputGreenCoefficients"), polyIdentity).identity(polyIdentity),
         FilterInput::vector(QStringLiteral("inputBlueCoefficients"), polyIdentity).identity(polyIdentity),
         FilterInput::vector(QStringLiteral("inputAlphaCoefficients"), polyIdentity).identity(polyIdentity)},
        [](const ColorToneFilter &f) {
            std::array<std::array<float, 4>, 4> k{};
            const char *keys[4] = {"inputRedCoefficients", "inputGreenCoefficients", "inputBlueCoefficients",
                                   "inputAlphaCoefficients"};
            for (size_t ch = 0; ch < 4; ++ch) {
                const Vector v = f.vector(keys[ch]);
                for (size_t i = 0; i < 4; ++i)
                    k[ch][i] = float(v.valueAtIndex(int(i)));
            }
            return applyPerPixel("CIColorPolynomial", f.image(), [k](float c[4]) {
                for (size_t ch = 0; ch < 4; ++ch) {
                    const float x = c[ch];
                    c[ch] = k[ch][0] + x * (k[ch][1] + x * (k[ch][2] + x * k[ch][3]));
                }
            }, ColorKernel::Alpha::Changed);
        });

    const QVariant crossR = vec({1, 0, 0, 0, 0, 0, 0, 0, 0, 0}), crossG = vec({0, 1, 0, 0, 0, 0, 0, 0, 0, 0}),
                   crossB = vec({0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIColorCrossPolynomial"), QStringLiteral("Color Cross Polynomial"), adjust,
        {image, FilterInput::vector(QStringLiteral("inputRedCoefficients"), crossR).identity(crossR),
         FilterInput::vector(QStringLiteral("inputGreenCoefficients"), crossG).identity(crossG),
         FilterInput::vector(QStringLiteral("inputBlueCoefficients"), crossB).identity(crossB)},
        [](const ColorToneFilter &f) {
            std::array<std::array<float, 10>, 3> k{};
            const char *keys[3] = {"inputRedCoefficients", "inputGreenCoefficients", "inputBlueCoefficients"};
            for (size_t ch = 0; ch < 3; ++ch) {
                // Missing trailing coefficients count as zero.
                const Vector v = f.vector(keys[ch]);
                for (size_t i = 0; i < 10; ++i)
                    k[ch][i] = float(v.valueAtIndex(int(i)));
            }
            return applyPerPixel("CIColorCrossPolynomial", f.image(), [k](float c[4]) {
                const float r = c[0], g = c[1], b = c[2];
                const float terms[10] = {r, g, b, r * r, g * g, b * b, r * g, g * b, b * r, 1};
                for (size_t ch = 0; ch < 3; ++ch) {
                    float sum = 0;
                    for (size_t i = 0; i < 10; ++i)
                        sum += k[ch][i] * terms[i];
                    c[ch] = sum;
                }
            });
        });

    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIColorCube"), QStringLiteral("Color Cube"), {kCICategoryColorEffect},
        {image, FilterInput::number(QStringLiteral("inputCubeDimension"), 2, kCIAttributeTypeCount).range(2, 128).identity(2),
         FilterInput::data(QStringLiteral("inputCubeData"), identityCube(2))},
        colorCube);
}

} // namespace colortone
