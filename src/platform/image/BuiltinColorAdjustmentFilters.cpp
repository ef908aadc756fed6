// Colour adjustment built-ins: colour controls, exposure, gamma, hue, vibrance, white point,
// temperature and tint, the two polynomials and the colour cube. Each is one per-pixel
// colour kernel whose parameters are folded into the kernel function when the output
// image is made, so a chain of them runs fused on each strip.
#include "platform/image/ColorToneFilter.h"
#include "platform/image/GammaTable.h"
#include "platform/image/KernelMath.h"
#include "platform/image/TransferFunction.h"

#include <QByteArray>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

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
// is handed back as straight colour.
void interpolateCube(const PlanarSpan &s, const float *cube, int d)
{
    const float top = float(d - 1);
    for (int i = 0; i < s.count; ++i) {
        const float at[3] = {kernelmath::clamp01(s.r[i]) * top, kernelmath::clamp01(s.g[i]) * top,
                             kernelmath::clamp01(s.b[i]) * top}; // NaN → 0 by the clamp's comparisons
        float o[4];
        kernelmath::sampleCube(cube, d, at, o);
        const float alpha = o[3];
        const float inverse = alpha > 0 ? 1 / alpha : 0;
        s.r[i] = o[0] * inverse, s.g[i] = o[1] * inverse, s.b[i] = o[2] * inverse;
        s.a[i] = alpha * s.a[i];
    }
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
    return applyPlanar(
        "CIColorCube", in, [table, d](const PlanarSpan &s) { interpolateCube(s, reinterpret_cast<const float *>(table.constData()), d); },
        ColorKernel::Alpha::Changed);
}

QVariant vec(std::initializer_list<double> v) { return QVariant::fromValue(Vector(v)); }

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
            return applyPerPixel("CIColorControls", f.image(), [s, br, k](float c[4]) {
                const float l = luma(c);
                for (int i = 0; i < 3; ++i)
                    c[i] = ((l + s * (c[i] - l) + br) - 0.5f) * k + 0.5f;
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
