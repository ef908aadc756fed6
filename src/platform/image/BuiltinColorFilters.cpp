// Colour built-ins: colour matrix, colour clamp, mask to alpha, constant colour.
#include "platform/image/BuiltinFilters.h"

#include "platform/image/Color.h"
#include "platform/image/ColorKernel.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/KernelMath.h"
#include "platform/image/Vector.h"

#include <algorithm>

namespace {

// Provides four filter classes and registers each under its name with a factory and class
// attributes. On a request for output, a filter reads its inputs by key and, apart from the
// constant colour, which needs no image, returns an empty image if there is no input and otherwise
// applies a ColorKernel over an extent it chooses. The clamp and mask kernels are built once and
// shared, while the matrix kernel is built for each request with its coefficients inside. The
// extent and the kernel belong together: where a setting gives transparent pixels some alpha, the
// extent must become infinite.
QVariantMap classAttributes(const QString &displayName, const QStringList &categories)
{
    QStringList all = categories;
    // Callers pass just the category specific to their filter; these three are added to every
    // list.
    all << kCICategoryVideo << kCICategoryStillImage << kCICategoryBuiltIn;
    return {{kCIAttributeFilterDisplayName, displayName}, {kCIAttributeFilterCategories, all}};
}

Vector vectorValue(const Filter &f, const QString &key, const Vector &fallback)
{
    const QVariant v = f.valueForKey(key);
    // A value that is unset or of another type gives the fallback instead of failing, so
    // outputImage always has a vector to work with.
    return v.canConvert<Vector>() ? v.value<Vector>() : fallback;
}

// Colour operations work on unpremultiplied components and premultiply their result again.
inline void unpremultiply(const float *in, float c[4])
{
    const float a = in[3];
    // With zero alpha the colour cannot be recovered, so it becomes 0 rather than infinity or NaN.
    // A stored (0.2, 0.1, 0) with alpha 0.5 becomes (0.4, 0.2, 0).
    const float inv = a > 0 ? 1.0f / a : 0.0f;
    c[0] = in[0] * inv, c[1] = in[1] * inv, c[2] = in[2] * inv, c[3] = a;
}

// out = M · (r, g, b, a) + bias on straight colours, one row of `m` per output component.
struct ColorMatrix {
    // Indexed by output row, then input component: a first row of {0, 0, 1, 0} makes the output
    // red equal to the input blue.
    float m[4][4];
    float bias[4];
};

// AlphaRow is fixed at compile time, so the loop has no branch for it. When it is false the alpha
// plane is read for the colour rows but not written.
template <bool AlphaRow>
OMBREL_VECTOR_CLONES void applyColorMatrix(const ColorMatrix &cm, const PlanarSpan &s)
{
    // The result replaces the input in the same planes. The __restrict qualifiers promise that the
    // four planes do not overlap.
    float *__restrict r = s.r, *__restrict g = s.g, *__restrict b = s.b, *__restrict a = s.a;
    // A local copy cannot be altered by the writes through the plane pointers, so the coefficients
    // need not be loaded again for each pixel.
    const ColorMatrix k = cm;
    for (int i = 0; i < s.count; ++i) {
        // All four inputs are read before the first write, because the green, blue and alpha rows
        // still need the old red.
        const float c0 = r[i], c1 = g[i], c2 = b[i], c3 = a[i];
        r[i] = k.m[0][0] * c0 + k.m[0][1] * c1 + k.m[0][2] * c2 + k.m[0][3] * c3 + k.bias[0];
        g[i] = k.m[1][0] * c0 + k.m[1][1] * c1 + k.m[1][2] * c2 + k.m[1][3] * c3 + k.bias[1];
        b[i] = k.m[2][0] * c0 + k.m[2][1] * c1 + k.m[2][2] * c2 + k.m[2][3] * c3 + k.bias[2];
        if constexpr (AlphaRow)
            a[i] = k.m[3][0] * c0 + k.m[3][1] * c1 + k.m[3][2] * c2 + k.m[3][3] * c3 + k.bias[3];
    }
}

// The matrix is folded into the kernel, so a chain of colour operations runs as one fused
// pass over straight planes. The alpha row is skipped when it keeps alpha as it is, the
// usual case, which spares the chain renormalising alpha.
std::shared_ptr<ColorKernel> colorMatrixKernel(const Vector rows[5])
{
    // Expects five vectors in the order red, green, blue, alpha, bias: the first four fill the
    // matrix rows and the fifth the bias column.
    ColorMatrix cm{};
    for (int row = 0; row < 4; ++row)
        for (int k = 0; k < 4; ++k)
            cm.m[row][k] = float(rows[row].valueAtIndex(k));
    for (int k = 0; k < 4; ++k)
        cm.bias[k] = float(rows[4].valueAtIndex(k));
    // The comparison is exact, so only the row {0, 0, 0, 1} with a zero alpha bias qualifies. An
    // alpha vector of {0, 0, 0, 0.5} takes the other path.
    const bool keepsAlpha = cm.m[3][0] == 0 && cm.m[3][1] == 0 && cm.m[3][2] == 0 && cm.m[3][3] == 1 && cm.bias[3] == 0;
    if (keepsAlpha)
        return ColorKernel::createPlanar(QStringLiteral("CIColorMatrix"),
                                         [cm](const PlanarSpan &s) { applyColorMatrix<false>(cm, s); });
    // The variant that writes alpha must be paired with Alpha::Changed, which tells the kernel's
    // user that the alpha plane no longer holds its input.
    return ColorKernel::createPlanar(QStringLiteral("CIColorMatrix"),
                                     [cm](const PlanarSpan &s) { applyColorMatrix<true>(cm, s); },
                                     ColorKernel::Alpha::Changed);
}

const std::shared_ptr<ColorKernel> &colorClampKernel()
{
    // Arguments: image, minimum, maximum (vectors of four).
    static const auto kernel = ColorKernel::create(QStringLiteral("CIColorClamp"), [](const KernelSpan &s) {
        float lo[4], hi[4];
        // The limits are the same for the whole span, so they are read once, before the pixel
        // loop.
        const Vector vlo = s.vector(1), vhi = s.vector(2);
        for (int k = 0; k < 4; ++k)
            lo[k] = float(vlo.valueAtIndex(k)), hi[k] = float(vhi.valueAtIndex(k));
        const float *in = s.inputs[0];
        for (int i = 0; i < s.count; ++i) {
            float c[4];
            unpremultiply(in + 4 * i, c);
            for (int k = 0; k < 4; ++k)
                c[k] = std::max(lo[k], std::min(hi[k], c[k]));
            // The limits may lie outside 0 to 1, but alpha is still held to that range before it
            // scales the colour. With a red maximum of 0.5, a stored red of 0.4 at alpha 0.5 is
            // 0.8 straight, is cut to 0.5 and is written as 0.25.
            const float a = std::clamp(c[3], 0.0f, 1.0f);
            float *out = s.out + 4 * i;
            out[0] = c[0] * a, out[1] = c[1] * a, out[2] = c[2] * a, out[3] = a;
        }
    });
    return kernel;
}

const std::shared_ptr<ColorKernel> &maskToAlphaKernel()
{
    // White, with the mask's Rec. 709 luma as alpha (premultiplied: all four equal). The
    // luma of the premultiplied components, so a transparent mask gives no alpha.
    static const auto kernel = ColorKernel::create(QStringLiteral("CIMaskToAlpha"), [](const KernelSpan &s) {
        const float *in = s.inputs[0];
        for (int i = 0; i < s.count; ++i) {
            const float *p = in + 4 * i;
            // An opaque grey of 0.5 gives 0.5 in all four components; the same grey at alpha 0.5
            // is stored as 0.25 and gives 0.25. The clamp keeps alpha valid for inputs beyond the
            // normal range.
            const float l = std::clamp(kernelmath::luma709(p[0], p[1], p[2]), 0.0f, 1.0f);
            float *out = s.out + 4 * i;
            out[0] = out[1] = out[2] = out[3] = l;
        }
    });
    return kernel;
}

class ColorMatrixFilter : public Filter
{
public:
    ColorMatrixFilter()
    {
        // Uses one vector as both default and identity. With the rows below, a filter whose
        // vectors have not been set leaves the image as it is.
        auto row = [](const char *key, Vector v, const char *name) {
            return FilterInput::vector(QString::fromLatin1(key), QVariant::fromValue(v)).identity(QVariant::fromValue(v))
                .display(QString::fromLatin1(name));
        };
        declareInputs({
            FilterInput::image(kCIInputImageKey),
            row("inputRVector", Vector{1, 0, 0, 0}, "Red Vector"),
            row("inputGVector", Vector{0, 1, 0, 0}, "Green Vector"),
            row("inputBVector", Vector{0, 0, 1, 0}, "Blue Vector"),
            row("inputAVector", Vector{0, 0, 0, 1}, "Alpha Vector"),
            row("inputBiasVector", Vector{0, 0, 0, 0}, "Bias Vector"),
        });
    }
    Image outputImage() const override
    {
        const Image in = imageForKey(kCIInputImageKey);
        if (in.isNull())
            return {};
        // The fallbacks repeat the declared defaults, so a cleared or mistyped vector acts as its
        // identity row. Keep the two in step.
        const Vector r = vectorValue(*this, QStringLiteral("inputRVector"), Vector{1, 0, 0, 0});
        const Vector g = vectorValue(*this, QStringLiteral("inputGVector"), Vector{0, 1, 0, 0});
        const Vector b = vectorValue(*this, QStringLiteral("inputBVector"), Vector{0, 0, 1, 0});
        const Vector a = vectorValue(*this, QStringLiteral("inputAVector"), Vector{0, 0, 0, 1});
        const Vector bias = vectorValue(*this, QStringLiteral("inputBiasVector"), Vector{0, 0, 0, 0});
        // A positive alpha bias makes the transparent surroundings visible: the result
        // covers the whole plane.
        const Rect extent = bias.valueAtIndex(3) > 0 ? Rect::infinite() : in.extent();
        // The order is fixed by colorMatrixKernel, which treats the last entry as the bias.
        const Vector rows[5] = {r, g, b, a, bias};
        return colorMatrixKernel(rows)->applyWithExtent(extent, {in});
    }
};

class ColorClampFilter : public Filter
{
public:
    ColorClampFilter()
    {
        declareInputs({
            FilterInput::image(kCIInputImageKey),
            FilterInput::vector(QStringLiteral("inputMinComponents"), QVariant::fromValue(Vector{0, 0, 0, 0}))
                .identity(QVariant::fromValue(Vector{0, 0, 0, 0})).display(QStringLiteral("Min Components")),
            FilterInput::vector(QStringLiteral("inputMaxComponents"), QVariant::fromValue(Vector{1, 1, 1, 1}))
                .identity(QVariant::fromValue(Vector{1, 1, 1, 1})).display(QStringLiteral("Max Components")),
        });
    }
    Image outputImage() const override
    {
        const Image in = imageForKey(kCIInputImageKey);
        if (in.isNull())
            return {};
        const Vector lo = vectorValue(*this, QStringLiteral("inputMinComponents"), Vector{0, 0, 0, 0});
        const Vector hi = vectorValue(*this, QStringLiteral("inputMaxComponents"), Vector{1, 1, 1, 1});
        // A minimum alpha above 0 lifts the transparent pixels around the image as well, so the
        // result no longer ends at the input's edges.
        const Rect extent = lo.valueAtIndex(3) > 0 ? Rect::infinite() : in.extent();
        // The positions matter: the kernel reads the image as input 0, the minimum as vector 1 and
        // the maximum as vector 2.
        return colorClampKernel()->applyWithExtent(extent, {in, lo, hi});
    }
};

class MaskToAlphaFilter : public Filter
{
public:
    MaskToAlphaFilter() { declareInputs({FilterInput::image(kCIInputImageKey)}); }
    Image outputImage() const override
    {
        const Image in = imageForKey(kCIInputImageKey);
        if (in.isNull())
            return {};
        // The input's extent is enough, since transparent surroundings have zero luma and stay
        // transparent.
        return maskToAlphaKernel()->applyWithExtent(in.extent(), {in});
    }
};

class ConstantColorFilter : public Filter
{
public:
    ConstantColorFilter()
    {
        declareInputs({
            FilterInput::color(QStringLiteral("inputColor"), QVariant::fromValue(Color(1, 0, 0, 1)))
                .display(QStringLiteral("Color")),
        });
    }
    Image outputImage() const override
    {
        const QVariant v = valueForKey(QStringLiteral("inputColor"));
        // Without a usable colour the result is an empty image; the declared default, opaque red,
        // is not substituted here.
        if (!v.canConvert<Color>())
            return {};
        return Image::imageWithColor(v.value<Color>());
    }
};

} // namespace

// Each factory creates a new filter object per call, so instances share no input values; what they
// share is the static clamp and mask kernels.
void registerBuiltinColorFilters()
{
    FilterRegistry::registerFilterName(QStringLiteral("CIColorMatrix"), [] { return std::make_unique<ColorMatrixFilter>(); },
                                       classAttributes(QStringLiteral("Color Matrix"), {kCICategoryColorAdjustment}));
    FilterRegistry::registerFilterName(QStringLiteral("CIColorClamp"), [] { return std::make_unique<ColorClampFilter>(); },
                                       classAttributes(QStringLiteral("Color Clamp"), {kCICategoryColorAdjustment}));
    FilterRegistry::registerFilterName(QStringLiteral("CIMaskToAlpha"), [] { return std::make_unique<MaskToAlphaFilter>(); },
                                       classAttributes(QStringLiteral("Mask to Alpha"), {kCICategoryColorEffect}));
    FilterRegistry::registerFilterName(QStringLiteral("CIConstantColorGenerator"),
                                       [] { return std::make_unique<ConstantColorFilter>(); },
                                       classAttributes(QStringLiteral("Constant Color"), {kCICategoryGenerator}));
}
