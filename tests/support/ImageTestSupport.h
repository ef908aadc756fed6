#pragma once

// Rendering and comparing images in the tests of the effects: a render without colour
// management, the largest difference of two renders, a frame whose colour tells where each
// pixel lies, and an effect applied to an image.

#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/image/ColorKernel.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Image.h"
#include "platform/image/RenderContext.h"

namespace imagetest {

inline std::vector<float> render(const Image &image, const Rect &rect)
{
    QVariantMap options;
    options.insert(QStringLiteral("kCIContextWorkingColorSpace"), QVariant());
    RenderContext context(options);
    return context.renderToFloat(image, rect);
}

// 1e9 when the two differ in size or are empty.
inline float maxDifference(const std::vector<float> &a, const std::vector<float> &b)
{
    if (a.size() != b.size() || a.empty())
        return 1e9f;
    float m = 0;
    for (size_t i = 0; i < a.size(); ++i)
        m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

// An opaque frame whose red grows to the right and green upwards, blue constant.
inline Image ramps(const Rect &rect)
{
    const double w = rect.width, h = rect.height, x0 = rect.x, y0 = rect.y;
    const auto kernel = ColorKernel::create(QStringLiteral("testRamps"), [w, h, x0, y0](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            float *o = s.out + 4 * i;
            o[0] = float((s.x + i + 0.5 - x0) / w), o[1] = float((s.y + 0.5 - y0) / h), o[2] = 0.25f, o[3] = 1;
        }
    });
    return kernel->applyWithExtent(rect, {});
}

inline Image apply(Filter &filter, const Image &input)
{
    filter.setValue(kCIInputImageKey, QVariant::fromValue(input));
    return filter.outputImage();
}

} // namespace imagetest
