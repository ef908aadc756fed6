/*
 * Derives a tone curve and a vibrance amount from the pixels of an image. The image is moved to
 * the origin, scaled down and rendered to floats; one pass collects lumas and the sum of chroma,
 * and the sorted lumas give the black point, white point and median that shape the curve. An input
 * that cannot be judged ends in an empty list at the step that finds it out.
 */
#include "platform/image/AutoAdjustment.h"

#include "platform/image/AffineTransform.h"
#include "platform/image/BuiltinColorToneFilters.h"
#include "platform/image/Filter.h"
#include "platform/image/Image.h"
#include "platform/image/KernelMath.h"
#include "platform/image/RenderContext.h"
#include "platform/image/Vector.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kMaxSide = 256;
constexpr double kFlatRange = 0.05;

// Interpolates between the two nearest samples. The input must be sorted and not empty, as size()
// - 1 would wrap. With five samples p = 0.995 gives position 3.98, so 98 % of the way from the
// fourth to the fifth.
double percentile(const std::vector<float> &sorted, double p)
{
    const double pos = p * double(sorted.size() - 1);
    const size_t i = size_t(pos);
    const size_t j = std::min(i + 1, sorted.size() - 1);
    return sorted[i] + (sorted[j] - sorted[i]) * (pos - double(i));
}

} // namespace

QList<std::shared_ptr<Filter>> autoAdjustmentFilters(const Image &image, const QVariantMap &options)
{
    // Registration has to come before the lookups by name further down.
    registerColorToneBuiltinFilters();
    if (image.isNull() || !options.value(QStringLiteral("kCIImageAutoAdjustEnhance"), true).toBool())
        return {};
    const Rect extent = image.extent();
    if (extent.isEmpty() || extent.isInfinite())
        return {};

    // A small copy with its origin at (0, 0).
    const double scale = std::min(1.0, kMaxSide / std::max(extent.width, extent.height));
    Image small = image.imageByApplyingTransform(AffineTransform::makeTranslation(-extent.x, -extent.y));
    if (scale < 1)
        small = small.imageByApplyingLanczosScale(scale, 1);
    // At least one pixel is kept on each side: 1000 by 2 scales by 0.256, and the height of 0.512
    // would otherwise floor to 0.
    const Rect area = Rect(0, 0, std::max(1.0, std::floor(extent.width * scale)), std::max(1.0, std::floor(extent.height * scale)));
    RenderContext context;
    const std::vector<float> pixels = context.renderToFloat(small, area);
    if (pixels.empty())
        return {};

    std::vector<float> lumas;
    lumas.reserve(pixels.size() / 4);
    double chroma = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        float c[4];
        kernelmath::unpremultiply(&pixels[i], c);
        // Written as a negation so that a NaN alpha is skipped too.
        if (!(c[3] > 0.5f))
            continue; // mostly transparent pixels say nothing about the picture
        const float r = kernelmath::clamp01(c[0]), g = kernelmath::clamp01(c[1]), b = kernelmath::clamp01(c[2]);
        lumas.push_back(kernelmath::luma709(r, g, b));
        chroma += std::max({r, g, b}) - std::min({r, g, b});
    }
    if (lumas.empty())
        return {};
    std::sort(lumas.begin(), lumas.end());
    const double lo = percentile(lumas, 0.005), hi = percentile(lumas, 0.995);
    // This also keeps the division by hi - lo below away from zero.
    if (!(hi - lo >= kFlatRange))
        return {};
    const double m = std::clamp((percentile(lumas, 0.5) - lo) / (hi - lo), 0.0, 1.0);
    // Gamma is the exponent that takes the median to one half, within limits: m = 0.55 gives about
    // 1.16, while m = 0.25 gives 0.5 and is held at 0.8. At 0 and 1 the logarithms give no usable
    // ratio, so the curve stays straight.
    const double gamma = m > 0 && m < 1 ? std::clamp(std::log(0.5) / std::log(m), 0.8, 1.25) : 1.0;

    std::shared_ptr<Filter> curve = Filter::filterWithName(QStringLiteral("CIToneCurve"));
    std::shared_ptr<Filter> vibrance = Filter::filterWithName(QStringLiteral("CIVibrance"));
    if (!curve || !vibrance)
        return {};
    for (int i = 0; i < 5; ++i) {
        const double q = i / 4.0;
        const double y = i == 0 || i == 4 ? q : std::pow(q, gamma);
        curve->setValue(QStringLiteral("inputPoint%1").arg(i), QVariant::fromValue(Vector{lo + q * (hi - lo), y}));
    }
    const double meanChroma = chroma / double(lumas.size());
    // A mean chroma of 0.1 gives an amount of 0.3; from 0.25 upwards the amount is 0.
    vibrance->setValue(QStringLiteral("inputAmount"), std::clamp(2 * (0.25 - meanChroma), 0.0, 0.5));
    return {curve, vibrance};
}

QList<std::shared_ptr<Filter>> Image::autoAdjustmentFilters(const QVariantMap &options) const
{
    // The leading :: is needed because the member of the same name hides the free function here.
    return ::autoAdjustmentFilters(*this, options);
}
