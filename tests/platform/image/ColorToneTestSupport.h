#pragma once

// Helpers for the colour, tone and stylize built-in tests: filters made by name with
// values, small images made in memory, rendering without colour management.

#include "ImageCoreTestSupport.h"
#include "platform/image/BuiltinColorToneFilters.h"
#include "platform/image/Filter.h"
#include "platform/image/Vector.h"

#include <gtest/gtest.h>

namespace colortonetest {

using imagetest::Pixel;

inline QVariant v(const Image &image) { return QVariant::fromValue(image); }
inline QVariant v(const Vector &vector) { return QVariant::fromValue(vector); }
inline QVariant v(const Color &color) { return QVariant::fromValue(color); }

inline std::unique_ptr<Filter> make(const QString &name)
{
    registerColorToneBuiltinFilters();
    auto f = Filter::filterWithName(name);
    EXPECT_TRUE(f) << name.toStdString();
    return f;
}

// The output of `name` with the given values (each must be accepted).
inline Image apply(const QString &name, const QVariantMap &values)
{
    auto f = make(name);
    if (!f)
        return {};
    for (auto it = values.begin(); it != values.end(); ++it)
        EXPECT_TRUE(f->setValue(it.key(), it.value())) << name.toStdString() << " " << it.key().toStdString();
    return f->outputImage();
}

inline Image solid(const Pixel &c, const Rect &extent)
{
    return Image::imageWithColor(Color(c[0], c[1], c[2], c[3])).imageByCroppingToRect(extent);
}

inline Pixel pixelOf(const Image &image, int x, int y)
{
    return imagetest::render(image, Rect(x, y, 1, 1)).at(x, y);
}

// Straight (unpremultiplied) colour.
inline Pixel straight(Pixel p)
{
    if (p[3] > 0)
        for (int c = 0; c < 3; ++c)
            p[size_t(c)] /= p[3];
    return p;
}

// A card of opaque colours over 0–1 (every pixel different) and a half-transparent strip.
inline Image colourCard()
{
    static const auto kernel = ColorKernel::create(QStringLiteral("card"), [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            Pixel p = imagetest::patternAt(s.x + i, s.y);
            p[3] = s.y >= 6 ? 0.5f : 1.0f;
            for (int c = 0; c < 3; ++c)
                s.out[4 * i + c] = p[size_t(c)] * p[3];
            s.out[4 * i + 3] = p[3];
        }
    });
    return kernel->applyWithExtent(Rect(0, 0, 16, 8), {});
}

inline float maxDifference(const std::vector<float> &a, const std::vector<float> &b)
{
    if (a.size() != b.size())
        return 1e9f;
    float m = 0;
    for (size_t i = 0; i < a.size(); ++i)
        m = std::max(m, std::fabs(a[i] - b[i]));
    return m;
}

} // namespace colortonetest
