#pragma once

// What the geometry and motion tests share: the effects made by name, a frame whose colour
// tells where each pixel came from, and single pixels of a render.

#include <QVariant>

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "effects/geometry/GeometryEffects.h"
#include "platform/image/Filter.h"
#include "platform/image/Vector.h"
#include "support/ImageTestSupport.h"

namespace geometrytest {

template <class T = Filter>
std::unique_ptr<T> made(const char *name)
{
    registerGeometryEffects();
    std::unique_ptr<Filter> f = Filter::filterWithName(QString::fromLatin1(name));
    auto *typed = dynamic_cast<T *>(f.get());
    EXPECT_TRUE(typed) << name;
    if (!typed)
        return nullptr;
    f.release();
    return std::unique_ptr<T>(typed);
}

inline std::array<float, 4> pixelAt(const Image &image, double x, double y)
{
    const std::vector<float> p = imagetest::render(image, Rect(int(x), int(y), 1, 1));
    return {p[0], p[1], p[2], p[3]};
}

// Where the pixel at (x, y) of a render of the ramps of `frame` came from, in pixels.
inline Point sourceAt(const Image &image, const Rect &frame, double x, double y)
{
    const auto p = pixelAt(image, x, y);
    return {p[0] * frame.width + frame.x, p[1] * frame.height + frame.y};
}

inline bool isBlack(const Image &image, double x, double y)
{
    const auto p = pixelAt(image, x, y);
    return p[0] < 1e-4 && p[1] < 1e-4 && p[2] < 1e-4 && p[3] > 0.999f;
}

inline Vector vectorOf(const Filter &f, const char *key)
{
    return f.valueForKey(QString::fromLatin1(key)).value<Vector>();
}

} // namespace geometrytest
