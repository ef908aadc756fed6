#pragma once

// Fixtures of the stylize effect tests, made in memory: flat and patterned frames of any
// size, rendering without colour management, and pixel access.

#include "effects/stylize/StylizeEffects.h"
#include "model/capabilities/ImageWellPicture.h"
#include "support/FakePositionPad.h"
#include "support/ImageTestSupport.h"

#include "platform/image/Color.h"
#include "platform/image/ColorKernel.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Image.h"
#include "platform/image/RenderContext.h"

#include <QImage>
#include <QObject>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace stylizetest {

// An opaque frame of one colour.
inline Image flat(const Rect &rect, const Color &colour)
{
    return Image::imageWithColor(colour).imageByCroppingToRect(rect);
}

// The pixel at (x, y) of a render of `rect` (rows bottom-up from rect.y).
inline std::array<float, 4> pixel(const std::vector<float> &pixels, const Rect &rect, int x, int y)
{
    const size_t i = (size_t(y - int(rect.y)) * size_t(rect.width) + size_t(x - int(rect.x))) * 4;
    return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
}

using imagetest::apply;
using imagetest::ramps;
using imagetest::maxDifference;
using imagetest::render;

// An effect of this library made by name, after registering them all; a failure when unknown.
inline std::unique_ptr<Filter> made(const char *name)
{
    registerStylizeEffects();
    auto f = Filter::filterWithName(QString::fromLatin1(name));
    EXPECT_TRUE(f) << name;
    return f;
}

// An effect of this library as its class.
template <class T>
std::unique_ptr<T> madeAs(const char *name)
{
    std::unique_ptr<Filter> f = made(name);
    auto *typed = dynamic_cast<T *>(f.get());
    EXPECT_TRUE(typed) << name;
    if (!typed)
        return nullptr;
    f.release();
    return std::unique_ptr<T>(typed);
}

// A built-in filter's output at its defaults but for `values`.
inline Image builtIn(const char *name, const QVariantMap &values)
{
    std::unique_ptr<Filter> f = Filter::filterWithName(QString::fromLatin1(name));
    if (!f)
        return {};
    f->setDefaults();
    for (auto it = values.begin(); it != values.end(); ++it)
        f->setValue(it.key(), it.value());
    return f->outputImage();
}

using FakePad = FakePositionPad;

// A panel's image well holding `picture` (null: empty).
class FakeWell : public QObject, public ImageWellPicture
{
public:
    QImage picture;
    QImage image() const override { return picture; }
};

} // namespace stylizetest
