#pragma once

// Fixtures of the colour effect tests, made in memory: a chart of opaque colours, rendering
// without colour management, and pixel comparisons.

#include "effects/colour/ColourEffects.h"
#include "support/ImageTestSupport.h"

#include "platform/image/ColorKernel.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Image.h"
#include "platform/image/RenderContext.h"

#include <QVariantMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace colourtest {

// 16 × 16 opaque colours covering the cube: red across, green up, blue in four bands.
inline Image colourChart()
{
    static const auto kernel = ColorKernel::create(QStringLiteral("chart"), [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            const int x = s.x + i, y = s.y;
            float *o = s.out + 4 * i;
            o[0] = float(x) / 15.0f, o[1] = float(y % 8) / 7.0f, o[2] = float((x / 4 + y / 8 * 4) % 8) / 7.0f;
            o[3] = 1.0f;
        }
    });
    return kernel->applyWithExtent(Rect(0, 0, 16, 16), {});
}

inline std::vector<float> render(const Image &image, const Rect &rect = Rect(0, 0, 16, 16))
{
    return imagetest::render(image, rect);
}

using imagetest::apply;
using imagetest::maxDifference;

// An effect of this library made by name, after registering them all; a failure when unknown.
inline std::unique_ptr<Filter> made(const char *name)
{
    registerColourEffects();
    auto f = Filter::filterWithName(QString::fromLatin1(name));
    EXPECT_TRUE(f) << name;
    return f;
}

} // namespace colourtest
