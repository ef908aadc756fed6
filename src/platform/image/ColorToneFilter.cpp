#include "platform/image/ColorToneFilter.h"

#include "platform/image/GeneralKernel.h"

#include <algorithm>
#include <cmath>

ColorToneFilter::ColorToneFilter(const QList<FilterInput> &inputs, Output output) : m_output(std::move(output))
{
    declareInputs(inputs);
}

Image ColorToneFilter::outputImage() const { return m_output ? m_output(*this) : Image(); }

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
    QList<FilterInput> inputs = declared;
    for (FilterInput &in : inputs)
        if (in.displayName.isEmpty())
            in.displayName = displayNameOfKey(in.key);
    QStringList all = categories;
    all << kCICategoryVideo << kCICategoryStillImage << kCICategoryBuiltIn;
    FilterRegistry::registerFilterName(
        name, [inputs, output] { return std::make_unique<ColorToneFilter>(inputs, output); },
        {{kCIAttributeFilterDisplayName, displayName}, {kCIAttributeFilterCategories, all}});
}

namespace colortone {

ToneCurve::ToneCurve(std::vector<std::pair<double, double>> points)
{
    std::erase_if(points, [](const auto &p) { return !std::isfinite(p.first) || !std::isfinite(p.second); });
    if (points.empty()) {
        m_identity = true;
        m_xs = {0, 1}, m_ys = {0, 1};
    } else {
        std::stable_sort(points.begin(), points.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        for (const auto &p : points) {
            if (!m_xs.empty() && p.first <= m_xs.back())
                continue;
            m_xs.push_back(p.first);
            m_ys.push_back(p.second);
        }
    }
    const size_t n = m_xs.size();
    m_identity = true;
    for (size_t i = 0; i < n; ++i)
        m_identity = m_identity && m_xs[i] == m_ys[i];
    m_identity = m_identity && n >= 2;
    // Fritsch–Carlson tangents: secant slopes averaged, zeroed at extrema and limited so the
    // curve never overshoots its points.
    m_tangents.assign(n, 0.0);
    if (n >= 2) {
        std::vector<double> d(n - 1);
        for (size_t i = 0; i + 1 < n; ++i)
            d[i] = (m_ys[i + 1] - m_ys[i]) / (m_xs[i + 1] - m_xs[i]);
        m_tangents[0] = d[0];
        m_tangents[n - 1] = d[n - 2];
        for (size_t i = 1; i + 1 < n; ++i)
            m_tangents[i] = d[i - 1] * d[i] <= 0 ? 0.0 : (d[i - 1] + d[i]) / 2;
        for (size_t i = 0; i + 1 < n; ++i) {
            if (d[i] == 0) {
                m_tangents[i] = m_tangents[i + 1] = 0;
                continue;
            }
            const double a = m_tangents[i] / d[i], b = m_tangents[i + 1] / d[i];
            const double s = a * a + b * b;
            if (s > 9) {
                const double t = 3 / std::sqrt(s);
                m_tangents[i] = t * a * d[i];
                m_tangents[i + 1] = t * b * d[i];
            }
        }
    }
    m_x0 = float(m_xs.front());
    m_x1 = float(m_xs.back());
    m_yFirst = float(m_ys.front());
    m_yLast = float(m_ys.back());
    m_table.resize(size_t(kSteps) + 1);
    const double span = m_xs.back() - m_xs.front();
    m_scale = span > 0 ? float(kSteps / span) : 0.0f;
    for (int i = 0; i <= kSteps; ++i)
        m_table[size_t(i)] = float(evaluate(m_xs.front() + span * i / kSteps));
}

double ToneCurve::evaluate(double x) const
{
    const size_t n = m_xs.size();
    if (!(x > m_xs.front()) || n < 2)
        return x > m_xs.front() ? m_ys.back() : m_ys.front();
    if (!(x < m_xs.back()))
        return m_ys.back();
    const size_t i = size_t(std::upper_bound(m_xs.begin(), m_xs.end(), x) - m_xs.begin()) - 1;
    const double h = m_xs[i + 1] - m_xs[i];
    const double t = (x - m_xs[i]) / h;
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * m_ys[i] + (t3 - 2 * t2 + t) * h * m_tangents[i] + (-2 * t3 + 3 * t2) * m_ys[i + 1] +
           (t3 - t2) * h * m_tangents[i + 1];
}

Rect grown(const Rect &r, double d)
{
    if (r.isInfinite() || r.isEmpty())
        return r;
    return Rect(r.x - d, r.y - d, r.width + 2 * d, r.height + 2 * d);
}

Image applyNeighbourhood(const char *name, const Image &input, int radiusX, int radiusY, int growX, int growY,
                         const std::function<void(const KernelSpan &)> &function)
{
    if (input.isNull())
        return {};
    const auto kernel = GeneralKernel::create(QString::fromLatin1(name), function);
    const Rect e = input.extent();
    const Rect extent = e.isInfinite() || e.isEmpty() ? e : Rect(e.x - growX, e.y - growY, e.width + 2 * growX, e.height + 2 * growY);
    return kernel->applyWithExtent(extent, {input}, [radiusX, radiusY](int, const Rect &dest) {
        if (dest.isInfinite() || dest.isEmpty())
            return dest;
        return Rect(dest.x - radiusX, dest.y - radiusY, dest.width + 2 * radiusX, dest.height + 2 * radiusY);
    });
}

} // namespace colortone
