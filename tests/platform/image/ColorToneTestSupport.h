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

// One input's attribute dictionary as a filter must give it; unset (invalid) bounds are
// left out.
inline QVariantMap entry(const QString &key, const char *cls, const QString &type, const QVariant &def, const QVariant &min,
                         const QVariant &max, const QVariant &smin, const QVariant &smax, const QVariant &id,
                         const QString &display)
{
    QVariantMap m{{kCIAttributeName, key}, {kCIAttributeClass, QString::fromLatin1(cls)}, {kCIAttributeDisplayName, display}};
    if (!type.isEmpty())
        m.insert(kCIAttributeType, type);
    const std::pair<const char *, QVariant> optional[] = {{kCIAttributeDefault, def},       {kCIAttributeMin, min},
                                                          {kCIAttributeMax, max},           {kCIAttributeSliderMin, smin},
                                                          {kCIAttributeSliderMax, smax},    {kCIAttributeIdentity, id}};
    for (const auto &[k, value] : optional)
        if (value.isValid())
            m.insert(k, value);
    return m;
}

// The filter's name, display name, input keys in the order of `inputs` and each input's
// dictionary exactly as given (a missing or extra key fails); made at the defaults.
inline void expectAttributes(const Filter &f, const QString &name, const QString &displayName, const QList<QVariantMap> &inputs)
{
    QStringList keys;
    for (const QVariantMap &in : inputs)
        keys << in.value(kCIAttributeName).toString();
    EXPECT_EQ(f.inputKeys(), keys);
    const QVariantMap attributes = f.attributes();
    EXPECT_EQ(attributes.value(kCIAttributeFilterName).toString(), name);
    EXPECT_EQ(attributes.value(kCIAttributeFilterDisplayName).toString(), displayName);
    QStringList inputAttributeKeys;
    for (auto it = attributes.begin(); it != attributes.end(); ++it)
        if (it.key().startsWith(QLatin1String("input")))
            inputAttributeKeys << it.key();
    keys.sort();
    EXPECT_EQ(inputAttributeKeys, keys);
    for (const QVariantMap &in : inputs) {
        const QString key = in.value(kCIAttributeName).toString();
        const QVariantMap actual = attributes.value(key).toMap();
        EXPECT_EQ(actual.keys(), in.keys()) << key.toStdString();
        for (auto it = in.begin(); it != in.end(); ++it)
            EXPECT_EQ(actual.value(it.key()), it.value()) << key.toStdString() << " " << it.key().toStdString();
        if (in.contains(kCIAttributeDefault)) {
            EXPECT_EQ(f.valueForKey(key), in.value(kCIAttributeDefault)) << key.toStdString();
        }
    }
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
