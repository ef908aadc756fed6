// The compositing operations and blend modes of the compositing menu: addition, maximum,
// minimum, multiply, source atop, in and out, then the nineteen blend modes besides overlay.
// Each lays `inputImage` (the layer S) on `inputBackgroundImage` (the frame B); both are
// premultiplied.
//
// Compositing operations act on premultiplied components, alpha included:
//   addition  min(S + B, 1)       maximum  max(S, B)      minimum  min(S, B)
//   multiply  S·B                 atop     S·Bα + B(1 − Sα)
//   in        S·Bα                out      S(1 − Bα)
// Their extents: the union, except the intersection for minimum, multiply and in, the
// frame's for atop and the layer's for out (outside those the result is transparent anyway).
//
// Blend modes composite as
//   (1 − Bα)·S + (1 − Sα)·B + Sα·Bα·f(Cs, Cb),  alpha Sα + Bα − Sα·Bα,
// f taken on straight colours and clamped to [0, 1]: the usual separable and non-separable
// blend formulas of web and print compositing (luminosity weights 0.3, 0.59, 0.11), plus divide Cb/Cs, subtract Cb − Cs, linear burn Cb + Cs − 1, linear dodge Cb + Cs
// and pin light. Where the layer is transparent every term but B is an exact zero, so the
// frame comes through bit for bit. Extent: the union.
#include "platform/image/BuiltinFilters.h"

#include "platform/image/ColorKernel.h"
#include "platform/image/ColorToneFilter.h"
#include "platform/image/KernelMath.h"

#include <algorithm>
#include <cmath>

namespace blendmodes {
namespace {

// Pixels per piece: the straight planes of both inputs stay in the first-level cache.
constexpr int kPiece = 256;

struct Pieces {
    alignas(64) float s[4][kPiece];
    alignas(64) float b[4][kPiece];
};

// Interleaved premultiplied → four planes, as they are.
OMBREL_VECTOR_CLONES void deinterleave(const float *in, float (&planes)[4][kPiece], int n)
{
    for (int i = 0; i < n; ++i) {
        planes[0][i] = in[4 * i];
        planes[1][i] = in[4 * i + 1];
        planes[2][i] = in[4 * i + 2];
        planes[3][i] = in[4 * i + 3];
    }
}

// 1/a, 0 for a transparent pixel; the divisor is never zero, so the select needs no branch.
inline float inverseAlpha(float a) { return a > 0 ? 1.0f / (a > 0 ? a : 1.0f) : 0.0f; }

// One piece of a blend: `mode(cs, cb, f)` writes f for the straight colours cs, cb (three
// components each). The output may be the layer's own memory: both inputs are copied into
// the planes before anything is written.
template <class Mode>
OMBREL_VECTOR_CLONES void blendPiece(Pieces &p, float *out, int n, const Mode &mode)
{
    for (int i = 0; i < n; ++i) {
        const float sa = p.s[3][i], ba = p.b[3][i];
        const float ks = inverseAlpha(sa), kb = inverseAlpha(ba);
        const float S[3] = {p.s[0][i], p.s[1][i], p.s[2][i]};
        const float B[3] = {p.b[0][i], p.b[1][i], p.b[2][i]};
        const float cs[3] = {S[0] * ks, S[1] * ks, S[2] * ks};
        const float cb[3] = {B[0] * kb, B[1] * kb, B[2] * kb};
        float f[3];
        mode(cs, cb, f);
        const float both = sa * ba, keepS = 1 - ba, keepB = 1 - sa;
        for (int k = 0; k < 3; ++k)
            out[4 * i + k] = keepS * S[k] + keepB * B[k] + both * kernelmath::clamp01(f[k]);
        out[4 * i + 3] = sa + ba - both;
    }
}

template <class Mode>
std::shared_ptr<ColorKernel> blendKernel(const char *name, Mode mode)
{
    return ColorKernel::create(QString::fromLatin1(name), [mode](const KernelSpan &s) {
        Pieces p;
        for (int i0 = 0; i0 < s.count; i0 += kPiece) {
            const int n = std::min(kPiece, s.count - i0);
            deinterleave(s.inputs[0] + ptrdiff_t(i0) * 4, p.s, n);
            deinterleave(s.inputs[1] + ptrdiff_t(i0) * 4, p.b, n);
            blendPiece(p, s.out + ptrdiff_t(i0) * 4, n, mode);
        }
    });
}

// A separable mode: the same f(cs, cb) on each component. Give it a lambda, not a function
// pointer, so f is inlined into the pixel loop.
template <class F>
auto separable(F f)
{
    return [f](const float cs[3], const float cb[3], float out[3]) {
        for (int k = 0; k < 3; ++k)
            out[k] = f(cs[k], cb[k]);
    };
}

// --- Non-separable helpers (W3C compositing, section "non-separable blend modes") --------

inline float lum(const float c[3]) { return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2]; }

// Brings a colour back into [0, 1] along the line to its grey, keeping its luminosity.
inline void clipColor(float c[3])
{
    const float l = lum(c);
    const float n = std::min(c[0], std::min(c[1], c[2])), x = std::max(c[0], std::max(c[1], c[2]));
    // The guards keep a grey or an out-of-range luminosity from dividing by zero.
    const float below = n < 0 && l - n > 0 ? l / (l - n) : 1.0f;
    const float above = x > 1 && x - l > 0 ? (1 - l) / (x - l) : 1.0f;
    const float k = std::min(below, above);
    for (int i = 0; i < 3; ++i)
        c[i] = l + (c[i] - l) * k;
}

inline void setLum(const float c[3], float l, float out[3])
{
    const float d = l - lum(c);
    out[0] = c[0] + d, out[1] = c[1] + d, out[2] = c[2] + d;
    clipColor(out);
}

inline float sat(const float c[3])
{
    return std::max(c[0], std::max(c[1], c[2])) - std::min(c[0], std::min(c[1], c[2]));
}

// The colour's hue with saturation s: the largest component becomes s, the smallest 0.
inline void setSat(const float c[3], float s, float out[3])
{
    const float n = std::min(c[0], std::min(c[1], c[2])), x = std::max(c[0], std::max(c[1], c[2]));
    const float k = x > n ? s / (x - n) : 0.0f;
    for (int i = 0; i < 3; ++i)
        out[i] = (c[i] - n) * k;
}

// --- Separable formulas ------------------------------------------------------------------
// Written as selects between values computed for every pixel (denominators kept away from
// zero where their branch is not taken), so the pixel loop has no branches and becomes
// vector code.

inline float softLight(float cs, float cb)
{
    const float darker = cb - (1 - 2 * cs) * cb * (1 - cb);
    const float d = cb <= 0.25f ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(std::max(cb, 0.0f));
    const float lighter = cb + (2 * cs - 1) * (d - cb);
    return cs <= 0.5f ? darker : lighter;
}

inline float hardLight(float cs, float cb)
{
    return cs <= 0.5f ? cb * 2 * cs : cb + (2 * cs - 1) - cb * (2 * cs - 1);
}

inline float colorDodge(float cs, float cb)
{
    const float q = std::min(1.0f, cb / (cs < 1 ? 1 - cs : 1.0f));
    return cb <= 0 ? 0.0f : (cs >= 1 ? 1.0f : q);
}

inline float colorBurn(float cs, float cb)
{
    const float q = 1 - std::min(1.0f, (1 - cb) / (cs > 0 ? cs : 1.0f));
    return cb >= 1 ? 1.0f : (cs <= 0 ? 0.0f : q);
}

// A zero divisor gives white where there is colour to divide, black where there is none.
inline float divide(float cs, float cb)
{
    const float q = cb / (cs > 0 ? cs : 1.0f);
    return cs > 0 ? q : (cb > 0 ? 1.0f : 0.0f);
}

// --- Compositing operations ------------------------------------------------------------

enum class Extent { Union, Intersection, Layer, Frame };

template <class Op>
std::shared_ptr<ColorKernel> compositingKernel(const char *name, Op op)
{
    return ColorKernel::create(QString::fromLatin1(name), [op](const KernelSpan &s) {
        const float *S = s.inputs[0], *B = s.inputs[1];
        for (int i = 0; i < s.count; ++i) {
            const float sp[4] = {S[4 * i], S[4 * i + 1], S[4 * i + 2], S[4 * i + 3]};
            const float bp[4] = {B[4 * i], B[4 * i + 1], B[4 * i + 2], B[4 * i + 3]};
            op(sp, bp, s.out + 4 * i);
        }
    });
}

Rect extentOf(Extent rule, const Image &layer, const Image &frame)
{
    switch (rule) {
    case Extent::Intersection: return layer.extent().intersected(frame.extent());
    case Extent::Layer: return layer.extent();
    case Extent::Frame: return frame.extent();
    case Extent::Union: break;
    }
    return layer.extent().united(frame.extent());
}

// The layer and the frame through `kernel`, or null when either is missing.
ColorToneFilter::Output twoImages(std::shared_ptr<ColorKernel> kernel, Extent rule)
{
    return [kernel = std::move(kernel), rule](const ColorToneFilter &f) {
        const Image layer = f.image(), frame = f.image(kCIInputBackgroundImageKey);
        if (layer.isNull() || frame.isNull())
            return Image();
        return kernel->applyWithExtent(extentOf(rule, layer, frame), {layer, frame});
    };
}

} // namespace
} // namespace blendmodes

void registerBuiltinBlendModeFilters()
{
    using namespace blendmodes;
    const QList<FilterInput> inputs{FilterInput::image(kCIInputImageKey),
                                    FilterInput::image(kCIInputBackgroundImageKey)};
    // The categories the engine's other compositing filters carry; registerBuiltin adds video,
    // still image and built-in.
    const QStringList categories{kCICategoryCompositeOperation, kCICategoryInterlaced, kCICategoryNonSquarePixels,
                                 kCICategoryHighDynamicRange};
    auto composite = [&](const char *name, const char *display, Extent rule, auto op) {
        ColorToneFilter::registerBuiltin(QString::fromLatin1(name), QString::fromLatin1(display), categories, inputs,
                                         twoImages(compositingKernel(name, op), rule));
    };
    auto blend = [&](const char *name, const char *display, auto mode) {
        ColorToneFilter::registerBuiltin(QString::fromLatin1(name), QString::fromLatin1(display), categories, inputs,
                                         twoImages(blendKernel(name, mode), Extent::Union));
    };

    composite("CIAdditionCompositing", "Addition", Extent::Union, [](const float S[4], const float B[4], float *o) {
        for (int k = 0; k < 4; ++k)
            o[k] = std::min(S[k] + B[k], 1.0f);
    });
    composite("CIMaximumCompositing", "Maximum", Extent::Union, [](const float S[4], const float B[4], float *o) {
        for (int k = 0; k < 4; ++k)
            o[k] = std::max(S[k], B[k]);
    });
    composite("CIMinimumCompositing", "Minimum", Extent::Intersection, [](const float S[4], const float B[4], float *o) {
        for (int k = 0; k < 4; ++k)
            o[k] = std::min(S[k], B[k]);
    });
    composite("CIMultiplyCompositing", "Multiply", Extent::Intersection, [](const float S[4], const float B[4], float *o) {
        for (int k = 0; k < 4; ++k)
            o[k] = S[k] * B[k];
    });
    composite("CISourceAtopCompositing", "Source Atop", Extent::Frame, [](const float S[4], const float B[4], float *o) {
        const float keep = 1 - S[3];
        for (int k = 0; k < 3; ++k)
            o[k] = S[k] * B[3] + B[k] * keep;
        o[3] = B[3];
    });
    composite("CISourceInCompositing", "Source In", Extent::Intersection, [](const float S[4], const float B[4], float *o) {
        for (int k = 0; k < 4; ++k)
            o[k] = S[k] * B[3];
    });
    composite("CISourceOutCompositing", "Source Out", Extent::Layer, [](const float S[4], const float B[4], float *o) {
        const float keep = 1 - B[3];
        for (int k = 0; k < 4; ++k)
            o[k] = S[k] * keep;
    });

    blend("CIDarkenBlendMode", "Darken Blend Mode", separable([](float cs, float cb) { return std::min(cs, cb); }));
    blend("CILightenBlendMode", "Lighten Blend Mode", separable([](float cs, float cb) { return std::max(cs, cb); }));
    blend("CIMultiplyBlendMode", "Multiply Blend Mode", separable([](float cs, float cb) { return cs * cb; }));
    blend("CIDifferenceBlendMode", "Difference Blend Mode", separable([](float cs, float cb) { return std::fabs(cb - cs); }));
    blend("CIExclusionBlendMode", "Exclusion Blend Mode",
          separable([](float cs, float cb) { return cb + cs - 2 * cb * cs; }));
    blend("CIColorBurnBlendMode", "Color Burn Blend Mode", separable([](float cs, float cb) { return colorBurn(cs, cb); }));
    blend("CIColorDodgeBlendMode", "Color Dodge Blend Mode", separable([](float cs, float cb) { return colorDodge(cs, cb); }));
    blend("CIScreenBlendMode", "Screen Blend Mode", separable([](float cs, float cb) { return cb + cs - cb * cs; }));
    blend("CIHardLightBlendMode", "Hard Light Blend Mode", separable([](float cs, float cb) { return hardLight(cs, cb); }));
    blend("CISoftLightBlendMode", "Soft Light Blend Mode", separable([](float cs, float cb) { return softLight(cs, cb); }));
    blend("CIColorBlendMode", "Color Blend Mode",
          [](const float cs[3], const float cb[3], float out[3]) { setLum(cs, lum(cb), out); });
    blend("CISaturationBlendMode", "Saturation Blend Mode", [](const float cs[3], const float cb[3], float out[3]) {
        float t[3];
        setSat(cb, sat(cs), t);
        setLum(t, lum(cb), out);
    });
    blend("CIHueBlendMode", "Hue Blend Mode", [](const float cs[3], const float cb[3], float out[3]) {
        float t[3];
        setSat(cs, sat(cb), t);
        setLum(t, lum(cb), out);
    });
    blend("CILuminosityBlendMode", "Luminosity Blend Mode",
          [](const float cs[3], const float cb[3], float out[3]) { setLum(cb, lum(cs), out); });
    blend("CIDivideBlendMode", "Divide Blend Mode", separable([](float cs, float cb) { return divide(cs, cb); }));
    blend("CILinearBurnBlendMode", "Linear Burn Blend Mode", separable([](float cs, float cb) { return cb + cs - 1; }));
    blend("CILinearDodgeBlendMode", "Linear Dodge Blend Mode", separable([](float cs, float cb) { return cb + cs; }));
    blend("CIPinLightBlendMode", "Pin Light Blend Mode", separable([](float cs, float cb) {
              return cs < 0.5f ? std::min(cb, 2 * cs) : std::max(cb, 2 * cs - 1);
          }));
    blend("CISubtractBlendMode", "Subtract Blend Mode", separable([](float cs, float cb) { return cb - cs; }));
}
