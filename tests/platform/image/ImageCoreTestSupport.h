#pragma once

// Small fixtures for the image engine tests, made in memory: pattern images from generator
// kernels (pure functions of the pixel position, so expected values are easy to state) and
// a context without colour management, so values pass through untouched.

#include "platform/image/ColorKernel.h"
#include "platform/image/Image.h"
#include "platform/image/RenderContext.h"

#include <QVariantMap>
#include <array>
#include <vector>

namespace imagetest {

using Pixel = std::array<float, 4>;

// A distinct, opaque value for each pixel; exactly representable in floats.
inline Pixel patternAt(int x, int y)
{
    return {float((x * 7 + y * 3) & 63) / 64.0f, float((x + y * 5) & 31) / 32.0f, float((x * y) & 15) / 16.0f, 1.0f};
}

inline Image patternImage(const Rect &extent)
{
    static const auto kernel = ColorKernel::create(QStringLiteral("pattern"), [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            const Pixel p = patternAt(s.x + i, s.y);
            for (int c = 0; c < 4; ++c)
                s.out[4 * i + c] = p[size_t(c)];
        }
    });
    return kernel->applyWithExtent(extent, {});
}

inline QVariantMap unmanaged(QVariantMap extra = {})
{
    extra.insert(QStringLiteral("kCIContextWorkingColorSpace"), QVariant());
    return extra;
}

// Renders `rect` and returns the pixel at image position (x, y).
struct Rendered {
    Rect rect;
    std::vector<float> data;
    Pixel at(int x, int y) const
    {
        const size_t i = (size_t(y - int(rect.y)) * size_t(rect.width) + size_t(x - int(rect.x))) * 4;
        return {data[i], data[i + 1], data[i + 2], data[i + 3]};
    }
};

inline Rendered render(const Image &image, const Rect &rect, const QVariantMap &options = unmanaged())
{
    RenderContext context(options);
    return {rect, context.renderToFloat(image, rect)};
}

} // namespace imagetest
