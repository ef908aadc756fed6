// Tone built-ins: the tone curve and the highlight and shadow adjustment.
#include "platform/image/ColorToneFilter.h"

#include <cmath>
#include <memory>

namespace colortone {
namespace {

QVariant toneVector(double x, double y) { return QVariant::fromValue(Vector{x, y}); }

Image toneCurve(const ColorToneFilter &f)
{
    static const char *keys[5] = {"inputPoint0", "inputPoint1", "inputPoint2", "inputPoint3", "inputPoint4"};
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i < 5; ++i) {
        const Vector p = f.vector(keys[i]);
        points.emplace_back(p.x(), p.y());
    }
    const auto curve = std::make_shared<const MonotoneCurve>(std::move(points));
    if (curve->isIdentity())
        return f.image();
    return applyPlanar("CIToneCurve", f.image(), [curve](const PlanarSpan &s) {
        curve->apply(s.r, s.g, s.b, s.count);
    });
}

// Local luma B (a Gaussian of the image's luma with σ = radius; the pixel's own at radius 0)
// decides where each control acts: the shadow amount lifts (or, negative, lowers) the luma
// where B is dark, a highlight amount below 1 compresses it where B is bright. Colours are
// scaled with their luma so hue and saturation stay.
Image highlightShadow(const ColorToneFilter &f)
{
    const Image in = f.image();
    if (in.isNull())
        return {};
    const double radius = f.number("inputRadius");
    const float shadow = float(f.number("inputShadowAmount"));
    const float highlight = float(f.number("inputHighlightAmount"));
    if (shadow == 0 && highlight == 1)
        return in;
    auto adjust = [shadow, highlight](float c[4], float b) {
        const float l = luma(c);
        const float ws = 1 - smoothstep(0.0f, 0.6f, b);
        const float wh = smoothstep(0.4f, 1.0f, b);
        float l2 = l;
        if (shadow > 0)
            l2 += shadow * ws * 0.6f * (1 - kernelmath::clamp01(l2));
        else
            l2 *= 1 + shadow * ws * 0.6f;
        l2 *= 1 - (1 - highlight) * wh * 0.5f;
        if (l > 1e-4f) {
            const float k = l2 / l;
            c[0] *= k, c[1] *= k, c[2] *= k;
        } else {
            c[0] += l2 - l, c[1] += l2 - l, c[2] += l2 - l;
        }
    };
    if (!(radius > 0))
        return applyPerPixel("CIHighlightShadowAdjust", in, [adjust](float c[4]) { adjust(c, luma(c)); });
    // Edges repeated before blurring, so the border is not read as dark.
    const Image local = in.imageByClampingToExtent().imageByApplyingGaussianBlur(radius).imageByCroppingToRect(in.extent());
    return applyPerPixelPair("CIHighlightShadowAdjust", in, local,
                             [adjust](float c[4], const float b[4]) { adjust(c, luma(b)); });
}

} // namespace

void registerToneFilters()
{
    const FilterInput image = FilterInput::image(kCIInputImageKey);
    const QStringList adjust{kCICategoryColorAdjustment};
    QList<FilterInput> curve{image};
    for (int i = 0; i < 5; ++i)
        curve << FilterInput::vector(QStringLiteral("inputPoint%1").arg(i), toneVector(0.25 * i, 0.25 * i), kCIAttributeTypeOffset)
                     .identity(toneVector(0.25 * i, 0.25 * i));
    ColorToneFilter::registerBuiltin(QStringLiteral("CIToneCurve"), QStringLiteral("Tone Curve"), adjust, curve, toneCurve);

    ColorToneFilter::registerBuiltin(
        QStringLiteral("CIHighlightShadowAdjust"), QStringLiteral("Highlight and Shadow Adjust"), adjust,
        {image, FilterInput::number(QStringLiteral("inputRadius"), 0).range(0, {}).slider(0, 10).identity(0),
         FilterInput::number(QStringLiteral("inputShadowAmount"), 0).range(-1, 1).slider(-1, 1).identity(0),
         FilterInput::number(QStringLiteral("inputHighlightAmount"), 1).range(0, 1).slider(0.3, 1).identity(1)},
        highlightShadow);
}

} // namespace colortone
