#pragma once

#include "platform/image/Color.h"
#include "platform/image/ColorKernel.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/KernelMath.h"
#include "platform/image/MonotoneCurve.h"
#include "platform/image/Vector.h"

#include <QList>
#include <functional>

// A built-in of the colour, tone, blur and stylize families: its inputs are declared in a
// table and its output is a function of its values, so each built-in is a few lines at its
// registration instead of a class of its own.
class ColorToneFilter : public Filter {
public:
    using Output = std::function<Image(const ColorToneFilter &)>;

    ColorToneFilter(const QList<FilterInput> &inputs, Output output);

    Image outputImage() const override;

    // Typed readers of the current values. An unset or unusable value reads as the input's
    // declared default, so that no output function repeats it; or as `fallback` where one
    // is given (a key without a declaration, or a value that stands for "none").
    double number(const char *key) const;
    double number(const char *key, double fallback) const;
    Vector vector(const char *key) const;
    Vector vector(const char *key, const Vector &fallback) const;
    Color color(const char *key) const;
    Color color(const char *key, const Color &fallback) const;
    // number(key) held within the input's declared range; a bound the declaration leaves
    // open holds nothing.
    double numberInRange(const char *key) const;
    Image image(const char *key = kCIInputImageKey) const;

    // Registers `name` with its display name and categories (the engine's common ones
    // added); the declaration table is copied into every instance.
    static void registerBuiltin(const QString &name, const QString &displayName, const QStringList &categories,
                                const QList<FilterInput> &inputs, const Output &output);

private:
    Output m_output;
};

namespace colortone {

// Registration of each family (called once by registerColorToneBuiltinFilters()).
void registerColorAdjustmentFilters();
void registerToneFilters();
void registerColorEffectFilters();
void registerGeneratorFilters();
void registerSharpenBlurFilters();

// The loop of a per-pixel operation over the planes of a span: each pixel's four values
// are gathered, changed by `op` and put back (alpha only when the operation may change it).
// Plain arithmetic ops become vector code over the planes.
template <bool WithPosition, bool ChangesAlpha, class Op>
OMBREL_VECTOR_CLONES void runPerPixel(const PlanarSpan &s, const Op &op)
{
    float *__restrict r = s.r, *__restrict g = s.g, *__restrict b = s.b, *__restrict a = s.a;
    const float y = float(s.y) + 0.5f;
    for (int i = 0; i < s.count; ++i) {
        float c[4] = {r[i], g[i], b[i], a[i]};
        if constexpr (WithPosition)
            op(c, float(s.x + i) + 0.5f, y);
        else
            op(c);
        r[i] = c[0], g[i] = c[1], b[i] = c[2];
        if constexpr (ChangesAlpha)
            a[i] = c[3];
    }
}

// A colour kernel over straight planes (see PlanarSpan.h) applied to `input`, keeping its
// extent: `function(const PlanarSpan &)` changes the planes in place.
template <class Function>
Image applyPlanar(const char *name, const Image &input, Function function,
                  ColorKernel::Alpha alpha = ColorKernel::Alpha::Kept)
{
    if (input.isNull())
        return {};
    const auto kernel = ColorKernel::createPlanar(QString::fromLatin1(name), std::move(function), alpha);
    return kernel->applyWithExtent(input.extent(), {input});
}

// A per-pixel operation on straight (unpremultiplied) RGBA: `op(float c[4])` changes c in
// place; the result is premultiplied by its alpha again (clamped to 0–1). An operation that
// changes c[3] must pass Alpha::Changed (otherwise its alpha is not read back). Extent: the
// input's.
template <class Op>
Image applyPerPixel(const char *name, const Image &input, Op op, ColorKernel::Alpha alpha = ColorKernel::Alpha::Kept)
{
    if (alpha != ColorKernel::Alpha::Kept)
        return applyPlanar(name, input, [op](const PlanarSpan &s) { runPerPixel<false, true>(s, op); }, alpha);
    return applyPlanar(name, input, [op](const PlanarSpan &s) { runPerPixel<false, false>(s, op); });
}

// The same with the pixel's position (centre, image coordinates): `op(float c[4], float x,
// float y)`; alpha is kept.
template <class Op>
Image applyPerPixelAt(const char *name, const Image &input, Op op)
{
    return applyPlanar(name, input, [op](const PlanarSpan &s) { runPerPixel<true, false>(s, op); });
}

// Two inputs read at the same position, straight colours: `op(float c[4], const float b[4])`
// changes c. Extent: the first input's.
template <class Op>
Image applyPerPixelPair(const char *name, const Image &input, const Image &other, Op op)
{
    if (input.isNull() || other.isNull())
        return {};
    const auto kernel = ColorKernel::create(QString::fromLatin1(name), [op](const KernelSpan &s) {
        const float *in = s.inputs[0];
        const float *second = s.inputs[1];
        float *out = s.out;
        for (int i = 0; i < s.count; ++i) {
            float c[4], b[4];
            kernelmath::unpremultiply(second + 4 * i, b);
            kernelmath::unpremultiply(in + 4 * i, c);
            op(c, static_cast<const float *>(b));
            c[3] = kernelmath::clamp01(c[3]);
            kernelmath::premultiply(c, out + 4 * i);
        }
    });
    return kernel->applyWithExtent(input.extent(), {input, other});
}

inline float smoothstep(float e0, float e1, float x)
{
    if (!(e1 > e0))
        return x < e0 ? 0.0f : 1.0f;
    const float t = kernelmath::clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Rec. 709 luma of straight values.
inline float luma(const float c[4]) { return kernelmath::luma709(c[0], c[1], c[2]); }

// A neighbourhood operation on a general kernel: reads its input within `radius` pixels of
// each output pixel (x radius, y radius), with an extent grown by growX, growY on each side.
Image applyNeighbourhood(const char *name, const Image &input, int radiusX, int radiusY, int growX, int growY,
                         const std::function<void(const KernelSpan &)> &function);

// Rect grown by d on each side; infinite and empty stay so.
Rect grown(const Rect &r, double d);

} // namespace colortone
