// Generator built-ins: radial, linear, smooth linear and Gaussian gradients and the random
// image. All are infinite; colours are mixed premultiplied.
#include "platform/image/ColorToneFilter.h"
#include "platform/image/RandomImage.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace colortone {
namespace {

QVariant generatorColour(double r, double g, double b, double a = 1) { return QVariant::fromValue(Color(r, g, b, a)); }
QVariant generatorVector(double x, double y) { return QVariant::fromValue(Vector{x, y}); }

using Premultiplied = std::array<float, 4>;

Premultiplied premultiplied(const Color &c)
{
    const float a = float(c.a);
    return {float(c.r) * a, float(c.g) * a, float(c.b) * a, a};
}

// A generator whose pixel is mix(color0, color1, t(x, y)), t in 0–1 from `weight`.
template <class Weight>
Image gradient(const char *name, const Premultiplied &c0, const Premultiplied &c1, Weight weight)
{
    const auto kernel = ColorKernel::create(QString::fromLatin1(name), [c0, c1, weight](const KernelSpan &s) {
        const float y = float(s.y) + 0.5f;
        for (int i = 0; i < s.count; ++i) {
            const float t = weight(float(s.x + i) + 0.5f, y);
            float *out = s.out + 4 * i;
            for (size_t k = 0; k < 4; ++k)
                out[k] = c0[k] + (c1[k] - c0[k]) * t;
        }
    });
    return kernel->applyWithExtent(Rect::infinite(), {});
}

Premultiplied color0Of(const ColorToneFilter &f) { return premultiplied(f.color("inputColor0")); }

Image radialGradient(const ColorToneFilter &f)
{
    const Vector c = f.vector("inputCenter");
    const float cx = float(c.x()), cy = float(c.y());
    const float r0 = float(f.number("inputRadius0")), r1 = float(f.number("inputRadius1"));
    // Equal radii make a step at that radius rather than a division by zero.
    return gradient("CIRadialGradient", color0Of(f), premultiplied(f.color("inputColor1")),
                    [cx, cy, r0, r1](float x, float y) {
                        const float d = std::hypot(x - cx, y - cy);
                        if (r1 == r0)
                            return d < r0 ? 0.0f : 1.0f;
                        return kernelmath::clamp01((d - r0) / (r1 - r0));
                    });
}

struct LinearRamp {
    float x0, y0, dx, dy, len2;
    bool smooth;
    Premultiplied c0, c1;
};

// Pixels x … x + count − 1 of row y of a linear gradient whose points differ.
OMBREL_VECTOR_CLONES void linearGradientRow(float *__restrict out, int x, int y, int count, const LinearRamp &g)
{
    const float yc = float(y) + 0.5f, across = (yc - g.y0) * g.dy;
    const Premultiplied c0 = g.c0, c1 = g.c1;
    const bool smooth = g.smooth;
    // A vertical gradient is one colour along a row: x contributes (x − x0)·0 = 0.
    const float dx = g.dx, same = kernelmath::clamp01((0.0f + across) / g.len2);
    for (int i = 0; i < count; ++i) {
        float t = dx == 0 ? same : kernelmath::clamp01(((float(x + i) + 0.5f - g.x0) * dx + across) / g.len2);
        if (smooth)
            t = t * t * (3 - 2 * t);
        for (size_t k = 0; k < 4; ++k)
            out[4 * i + k] = c0[k] + (c1[k] - c0[k]) * t;
    }
}

template <bool Smooth>
Image linearGradient(const ColorToneFilter &f)
{
    const Vector p0 = f.vector("inputPoint0"), p1 = f.vector("inputPoint1");
    const float x0 = float(p0.x()), y0 = float(p0.y());
    const float dx = float(p1.x() - p0.x()), dy = float(p1.y() - p0.y());
    const float len2 = dx * dx + dy * dy;
    const char *name = Smooth ? "CISmoothLinearGradient" : "CILinearGradient";
    const Premultiplied c0 = color0Of(f), c1 = premultiplied(f.color("inputColor1"));
    // Coinciding points give color1 everywhere.
    if (!(len2 > 0))
        return gradient(name, c0, c1, [](float, float) { return 1.0f; });
    const LinearRamp ramp{x0, y0, dx, dy, len2, Smooth, c0, c1};
    const auto kernel = ColorKernel::create(QString::fromLatin1(name), [ramp](const KernelSpan &s) {
        linearGradientRow(s.out, s.x, s.y, s.count, ramp);
    });
    return kernel->applyWithExtent(Rect::infinite(), {});
}

Image gaussianGradient(const ColorToneFilter &f)
{
    const Vector c = f.vector("inputCenter");
    const float cx = float(c.x()), cy = float(c.y());
    const float sigma = float(f.number("inputRadius") / 3);
    // mix(color1, color0, g) with g the Gaussian: the weight of color1 is 1 − g. A zero
    // radius leaves colour0 only at the exact centre.
    return gradient("CIGaussianGradient", color0Of(f), premultiplied(f.color("inputColor1")),
                    [cx, cy, sigma](float x, float y) {
                        const float d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                        if (!(sigma > 0))
                            return d2 == 0 ? 0.0f : 1.0f;
                        return 1 - std::exp(-d2 / (2 * sigma * sigma));
                    });
}

// Four values in [0, 1) per pixel from its integer position only: the same at every render,
// whatever the tiling or thread count.
Image randomImage()
{
    static const auto kernel = ColorKernel::create(QStringLiteral("CIRandomGenerator"), [](const KernelSpan &s) {
        randomimage::randomRow(s.out, s.x, s.count, s.y);
    });
    return kernel->applyWithExtent(Rect::infinite(), {});
}

} // namespace

void registerGeneratorFilters()
{
    const QStringList gradientCategories{kCICategoryGradient, kCICategoryGenerator};
    auto color0 = [] { return FilterInput::color(QStringLiteral("inputColor0"), generatorColour(1, 1, 1)).display(QStringLiteral("Color 1")); };
    auto color1 = [](const QVariant &v) { return FilterInput::color(QStringLiteral("inputColor1"), v).display(QStringLiteral("Color 2")); };
    auto distance = [](const char *key, double def, const char *name) {
        FilterInput in = FilterInput::number(QString::fromLatin1(key), def, kCIAttributeTypeDistance).range(0, {}).slider(0, 800);
        if (name)
            in.display(QString::fromLatin1(name));
        return in;
    };

    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIRadialGradient"), QStringLiteral("Radial Gradient"), gradientCategories,
        {FilterInput::vector(QStringLiteral("inputCenter"), generatorVector(150, 150), kCIAttributeTypePosition),
         distance("inputRadius0", 5, "Radius 1"), distance("inputRadius1", 100, "Radius 2"), color0(), color1(generatorColour(0, 0, 0))},
        radialGradient);
    const QList<FilterInput> linear{FilterInput::vector(QStringLiteral("inputPoint0"), generatorVector(0, 0), kCIAttributeTypePosition),
                                    FilterInput::vector(QStringLiteral("inputPoint1"), generatorVector(200, 200), kCIAttributeTypePosition),
                                    color0(), color1(generatorColour(0, 0, 0))};
    ColorToneFilter::registerBuiltin(QStringLiteral("CILinearGradient"), QStringLiteral("Linear Gradient"), gradientCategories,
                                     linear, linearGradient<false>);
    ColorToneFilter::registerBuiltin(QStringLiteral("CISmoothLinearGradient"), QStringLiteral("Smooth Linear Gradient"),
                                     gradientCategories, linear, linearGradient<true>);
    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIGaussianGradient"), QStringLiteral("Gaussian Gradient"), gradientCategories,
        {FilterInput::vector(QStringLiteral("inputCenter"), generatorVector(150, 150), kCIAttributeTypePosition), color0(),
         color1(generatorColour(0, 0, 0, 0)), distance("inputRadius", 300, nullptr)},
        gaussianGradient);
    ColorToneFilter::registerBuiltin(QStringLiteral("CIRandomGenerator"), QStringLiteral("Random Generator"),
                                     {kCICategoryGenerator}, {}, [](const ColorToneFilter &) { return randomImage(); });
}

} // namespace colortone

namespace randomimage {

// Whole pixels at a time, so the hashes of many pixels run side by side in vector registers.
OMBREL_VECTOR_CLONES void randomRow(float *__restrict out, int x0, int count, int y)
{
    const uint32_t row = rowKey(y);
    for (int i = 0; i < count; ++i) {
        uint32_t h = mixBits(uint32_t(x0 + i) ^ row);
        for (int k = 0; k < 4; ++k) {
            h = mixBits(h + 0x9e3779b9U * uint32_t(k + 1));
            // Below 2^24: exact as a signed conversion, which vectors have.
            out[4 * i + k] = float(int32_t(h >> 8)) * (1.0f / 16777216.0f);
        }
    }
}

// The same chain of hashes, of which only the second and the fourth become values.
OMBREL_VECTOR_CLONES void greenAndAlphaRow(float *__restrict green, float *__restrict alpha, int x0, int count, int y)
{
    const uint32_t row = rowKey(y);
    for (int i = 0; i < count; ++i) {
        uint32_t h = mixBits(uint32_t(x0 + i) ^ row);
        h = mixBits(h + 0x9e3779b9U);
        h = mixBits(h + 0x9e3779b9U * 2U);
        green[i] = float(int32_t(h >> 8)) * (1.0f / 16777216.0f);
        h = mixBits(h + 0x9e3779b9U * 3U);
        h = mixBits(h + 0x9e3779b9U * 4U);
        alpha[i] = float(int32_t(h >> 8)) * (1.0f / 16777216.0f);
    }
}

} // namespace randomimage
