#pragma once

// Rendering and comparing images in the tests of the effects: a render without colour
// management, the largest difference of two renders, and an effect applied to an image.

#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <vector>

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

inline Image apply(Filter &filter, const Image &input)
{
    filter.setValue(kCIInputImageKey, QVariant::fromValue(input));
    return filter.outputImage();
}

} // namespace imagetest
