/*
 * Implements filters whose picture is made by a function handed in at construction. That function
 * receives the filter and reads its inputs through the typed getters, which replace absent or
 * unusable values with a fallback, by default the declared one. Registration stores a factory that
 * builds such a filter from its declared inputs and function. The helpers at the end work out
 * extents for kernels that read around a pixel.
 */
#include "platform/image/ColorToneFilter.h"

#include "platform/image/GeneralKernel.h"

#include <algorithm>
#include <cmath>

ColorToneFilter::ColorToneFilter(const QList<FilterInput> &inputs, Output output) : m_output(std::move(output))
{
    declareInputs(inputs);
}

// A filter made without a function gives a null image.
Image ColorToneFilter::outputImage() const { return m_output ? m_output(*this) : Image(); }

// An undeclared key falls back to 0; vector() and color() likewise use a default-constructed
// value.
double ColorToneFilter::number(const char *key) const
{
    const FilterInput *in = declaredInput(QString::fromLatin1(key));
    return number(key, in ? in->defaultValue.toDouble() : 0.0);
}

Vector ColorToneFilter::vector(const char *key) const
{
    const FilterInput *in = declaredInput(QString::fromLatin1(key));
    return vector(key, in && in->defaultValue.canConvert<Vector>() ? in->defaultValue.value<Vector>() : Vector());
}

Color ColorToneFilter::color(const char *key) const
{
    const FilterInput *in = declaredInput(QString::fromLatin1(key));
    return color(key, in && in->defaultValue.canConvert<Color>() ? in->defaultValue.value<Color>() : Color());
}

// Limits apply to the declared default as well as to a set value, and a limit that is not declared
// is skipped. With limits 0 and 1, a value of 1.7 becomes 1.
double ColorToneFilter::numberInRange(const char *key) const
{
    double value = number(key);
    if (const FilterInput *in = declaredInput(QString::fromLatin1(key))) {
        if (in->minimum.isValid())
            value = std::max(value, in->minimum.toDouble());
        if (in->maximum.isValid())
            value = std::min(value, in->maximum.toDouble());
    }
    return value;
}

// Anything QVariant can turn into a number counts, numeric strings included; NaN and infinity give
// the fallback.
double ColorToneFilter::number(const char *key, double fallback) const
{
    const QVariant v = valueForKey(QString::fromLatin1(key));
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? d : fallback;
}

Vector ColorToneFilter::vector(const char *key, const Vector &fallback) const
{
    const QVariant v = valueForKey(QString::fromLatin1(key));
    if (!v.canConvert<Vector>())
        return fallback;
    const Vector vec = v.value<Vector>();
    // Non-finite components would poison every pixel: such a vector counts as the default.
    for (double d : vec.values())
        if (!std::isfinite(d))
            return fallback;
    return vec;
}

Color ColorToneFilter::color(const char *key, const Color &fallback) const
{
    const QVariant v = valueForKey(QString::fromLatin1(key));
    if (!v.canConvert<Color>())
        return fallback;
    const Color c = v.value<Color>();
    if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b) || !std::isfinite(c.a))
        return fallback;
    return c;
}

Image ColorToneFilter::image(const char *key) const { return imageForKey(QString::fromLatin1(key)); }

namespace {

// "inputCenterColor1" → "Center Color 1": the key without "input", split into words at
// capitals and before a final number.
QString displayNameOfKey(const QString &key)
{
    const QString base = key.startsWith(QLatin1String("input")) ? key.mid(5) : key;
    QString name;
    for (int i = 0; i < base.size(); ++i) {
        const QChar c = base.at(i);
        if (i > 0) {
            const QChar prev = base.at(i - 1);
            // Runs of capitals stay together because the previous character must be lower case:
            // "inputRGBColor" gives "RGBColor". Digits stay together too: "inputPoint10" gives
            // "Point 10".
            if ((c.isUpper() && prev.isLower()) || (c.isDigit() && !prev.isDigit()))
                name += QLatin1Char(' ');
        }
        name += c;
    }
    return name;
}

} // namespace

void ColorToneFilter::registerBuiltin(const QString &name, const QString &displayName, const QStringList &categories,
                                      const QList<FilterInput> &declared, const Output &output)
{
    // Works on a copy, filling in only the display names left empty.
    QList<FilterInput> inputs = declared;
    for (FilterInput &in : inputs)
        if (in.displayName.isEmpty())
            in.displayName = displayNameOfKey(in.key);
    QStringList all = categories;
    all << kCICategoryVideo << kCICategoryStillImage << kCICategoryBuiltIn;
    // The factory outlives this call, so it captures inputs and output by value; each run creates
    // a separate filter.
    FilterRegistry::registerFilterName(
        name, [inputs, output] { return std::make_unique<ColorToneFilter>(inputs, output); },
        {{kCIAttributeFilterDisplayName, displayName}, {kCIAttributeFilterCategories, all}});
}

namespace colortone {

// An empty rectangle must stay empty: adding 2 * d to its size would give it an area. A 100 x 50
// rectangle at the origin grown by 3 becomes 106 x 56 at (-3, -3).
Rect grown(const Rect &r, double d)
{
    if (r.isInfinite() || r.isEmpty())
        return r;
    return Rect(r.x - d, r.y - d, r.width + 2 * d, r.height + 2 * d);
}

// The radii say how far around an output pixel the function reads, the grow values how far the
// result reaches beyond the input. They are independent: a radius of 5 with no growth keeps the
// input's size.
Image applyNeighbourhood(const char *name, const Image &input, int radiusX, int radiusY, int growX, int growY,
                         const std::function<void(const KernelSpan &)> &function)
{
    if (input.isNull())
        return {};
    const auto kernel = GeneralKernel::create(QString::fromLatin1(name), function);
    const Rect e = input.extent();
    const Rect extent = e.isInfinite() || e.isEmpty() ? e : Rect(e.x - growX, e.y - growY, e.width + 2 * growX, e.height + 2 * growY);
    // Tells which input area a destination needs; the index is ignored as there is one sampler.
    // With radii 3 and 1, a 20 x 20 area at (10, 10) needs 26 x 22 at (7, 9).
    return kernel->applyWithExtent(extent, {input}, [radiusX, radiusY](int, const Rect &dest) {
        if (dest.isInfinite() || dest.isEmpty())
            return dest;
        return Rect(dest.x - radiusX, dest.y - radiusY, dest.width + 2 * radiusX, dest.height + 2 * radiusY);
    });
}

} // namespace colortone
