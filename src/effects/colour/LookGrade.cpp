/*
 * Turns a short text recipe into a colour grade and applies it to single RGB colours. Parsing
 * fills the public parameters, then a preparation step derives the white balance factors, hue
 * matrix, toning offsets and curves that the per-colour code reads. Each colour first passes
 * through a stage that treats its channels independently and then through one that mixes them.
 * Changing a parameter that feeds a derived value requires preparing again before applying.
 */
#include "effects/colour/LookGrade.h"

#include "platform/image/KernelMath.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Fully saturated colour of a hue in degrees (HSV with S = V = 1).
void hueColour(double degrees, float out[3])
{
    // The remainder keeps the sign of the input, so -90 needs the turn added below and becomes
    // 270, which gives (0.5, 0, 1).
    double h = std::fmod(degrees, 360.0);
    if (h < 0)
        h += 360.0;
    const double x = h / 60.0;
    // A tiny negative hue can round to exactly 360 once the turn is added. The cap then picks
    // sector 5 with a fraction of 1, which is still red, instead of reading past the table.
    const int sector = std::min(int(x), 5);
    const double f = x - sector;
    const float up = float(f), down = float(1 - f);
    const float table[6][3] = {{1, up, 0}, {down, 1, 0}, {0, 1, up}, {0, down, 1}, {up, 0, 1}, {1, 0, down}};
    for (int k = 0; k < 3; ++k)
        out[k] = table[sector][k];
}

// The S-curve x + k·(smoothstep(x) − x): rising for every k in −1…1.
inline float sCurve(float x, float k)
{
    // The points 0, 0.5 and 1 stay put. At k = 1, 0.25 drops to 0.15625; at k = -1 it rises to
    // 0.34375.
    return x + k * (x * x * (3 - 2 * x) - x);
}

bool parseNumber(const QString &text, double lo, double hi, double &out)
{
    bool ok = false;
    const double v = text.toDouble(&ok); // QString::toDouble is locale-independent
    // The finite test is needed because not-a-number would pass both range comparisons. The bounds
    // themselves are accepted, and the output is untouched on failure.
    if (!ok || !std::isfinite(v) || v < lo || v > hi)
        return false;
    out = v;
    return true;
}

// A single number sets all three channels; otherwise exactly three are needed, so "1,2" and "1,,2"
// both fail. The output is written only when every part is valid.
bool parseTriple(const QString &text, double lo, double hi, std::array<double, 3> &out)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() == 1) {
        double v = 0;
        if (!parseNumber(parts[0], lo, hi, v))
            return false;
        out = {v, v, v};
        return true;
    }
    if (parts.size() != 3)
        return false;
    std::array<double, 3> v{};
    for (int k = 0; k < 3; ++k)
        if (!parseNumber(parts[k], lo, hi, v[size_t(k)]))
            return false;
    out = v;
    return true;
}

// Reads "hue:amount", so "220:0.3" is a hue of 220 degrees at amount 0.3. The hue may already be
// stored when the amount fails, but the recipe parser then discards the whole grade.
bool parseTone(const QString &text, double &hueOut, double &amountOut)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    return parts.size() == 2 && parseNumber(parts[0], -360, 360, hueOut) && parseNumber(parts[1], 0, 1, amountOut);
}

} // namespace

// Reads space-separated key=value items in any order, a repeated key replacing its earlier value.
// The first bad item ends parsing with nothing returned and a message in the error string, if one
// was given; an empty recipe gives a grade with default parameters.
std::optional<LookGrade> LookGrade::fromRecipe(const QString &recipe, QString *error)
{
    LookGrade g;
    auto fail = [error](const QString &why) -> std::optional<LookGrade> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    const QStringList items = recipe.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &item : items) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        // Covers both a missing equals sign (-1) and an empty key (0).
        if (eq <= 0)
            return fail(QStringLiteral("\"%1\" is not key=value").arg(item));
        const QString key = item.left(eq), value = item.mid(eq + 1);
        bool ok = false;
        if (key == QLatin1String("temp"))
            ok = parseNumber(value, -1, 1, g.temperature);
        else if (key == QLatin1String("tint"))
            ok = parseNumber(value, -1, 1, g.tint);
        else if (key == QLatin1String("lift"))
            ok = parseTriple(value, -0.5, 0.5, g.lift);
        else if (key == QLatin1String("gamma"))
            ok = parseTriple(value, 0.2, 5, g.gamma);
        else if (key == QLatin1String("gain"))
            ok = parseTriple(value, 0, 4, g.gain);
        else if (key == QLatin1String("mono")) {
            ok = parseTriple(value, -1, 2, g.mixer);
            g.monochrome = ok;
            // A grey is scaled by the sum of the weights, so a sum of 0.25 or less is refused:
            // "mono=0.05" adds up to only 0.15.
            ok = ok && g.mixer[0] + g.mixer[1] + g.mixer[2] > 0.25;
        } else if (key == QLatin1String("sat"))
            ok = parseNumber(value, 0, 3, g.saturation);
        else if (key == QLatin1String("vib"))
            ok = parseNumber(value, -1, 1, g.vibrance);
        else if (key == QLatin1String("hue"))
            ok = parseNumber(value, -180, 180, g.hue);
        else if (key == QLatin1String("shadows"))
            ok = parseTone(value, g.shadowHue, g.shadowAmount);
        else if (key == QLatin1String("highlights"))
            ok = parseTone(value, g.highlightHue, g.highlightAmount);
        else if (key == QLatin1String("balance"))
            ok = parseNumber(value, -1, 1, g.balance);
        else if (key == QLatin1String("contrast"))
            ok = parseNumber(value, -1, 1, g.contrast);
        else if (key == QLatin1String("curve"))
            ok = parseTriple(value, -1, 1, g.curve);
        else if (key == QLatin1String("fade"))
            ok = parseNumber(value, 0, 0.5, g.fade);
        else
            return fail(QStringLiteral("unknown key \"%1\"").arg(key));
        if (!ok)
            return fail(QStringLiteral("bad value in \"%1\"").arg(item));
    }
    // Runs after the last item because some derived values combine several keys, such as contrast
    // with the channel curves.
    g.prepare();
    return g;
}

void LookGrade::prepare()
{
    const float t = float(temperature), u = float(tint);
    // Temperature 1 with tint 0 gives factors of 1.2, 1 and 0.8; tint 1 with temperature 0 gives
    // 1.06, 0.88 and 1.06.
    m_wb[0] = (1 + 0.2f * t) * (1 + 0.06f * u);
    m_wb[1] = 1 - 0.12f * u;
    m_wb[2] = (1 - 0.2f * t) * (1 + 0.06f * u);

    m_hasGamma = gamma[0] != 1 || gamma[1] != 1 || gamma[2] != 1;

    // Rotation about the grey axis (Rodrigues with the unit axis (1, 1, 1)/√3).
    m_hasHue = hue != 0;
    const double a = hue * kPi / 180.0, c = std::cos(a), s = std::sin(a);
    const double k = (1 - c) / 3.0, q = s / std::sqrt(3.0);
    // Each row adds up to c + 3k = 1, so greys are unchanged. At 120 degrees c is -0.5 and both k
    // and q are 0.5, which turns pure red into pure green.
    const double m[9] = {c + k, k - q, k + q, k + q, c + k, k - q, k - q, k + q, c + k};
    for (int i = 0; i < 9; ++i)
        m_hueMatrix[i] = float(m[i]);

    // Toning colours with their luma taken out, so toning moves chroma only.
    float sh[3], hi[3];
    hueColour(shadowHue, sh);
    hueColour(highlightHue, hi);
    const float ls = kernelmath::luma709(sh[0], sh[1], sh[2]), lh = kernelmath::luma709(hi[0], hi[1], hi[2]);
    for (int i = 0; i < 3; ++i) {
        m_shadowTone[i] = float(shadowAmount) * (sh[i] - ls);
        m_highlightTone[i] = float(highlightAmount) * (hi[i] - lh);
        // The sum is clamped to keep the curve rising: contrast 0.8 plus a channel curve of 0.5
        // counts as 1.
        m_curve[i] = float(std::clamp(contrast + curve[size_t(i)], -1.0, 1.0));
    }
}

void LookGrade::apply(const float in[3], float out[3]) const
{
    // All three channels are worked out before anything is written, so input and output may be the
    // same array.
    const float c[3] = {applyChannel(0, in[0]), applyChannel(1, in[1]), applyChannel(2, in[2])};
    applyMixing(c, out);
}

float LookGrade::applyChannel(int i, float value) const
{
    float v = value * m_wb[i];
    const float lo = float(lift[size_t(i)]), hi = float(gain[size_t(i)]);
    // Black maps to the lift and white to the gain: with lift 0.05 and gain 1.1, 0.5 becomes
    // 0.575. Nothing is clamped to 1 here.
    v = lo + (hi - lo) * v;
    // Values at or below zero are set to 0 because a fractional power of a negative number is not
    // a number. A gamma of 2 lifts 0.25 to 0.5.
    if (m_hasGamma)
        v = v > 0 ? std::pow(v, 1.0f / float(gamma[size_t(i)])) : 0.0f;
    return v;
}

// The order of the steps matters: toning follows the monochrome mix, so it can tint a grey
// picture, and the curve and fade come last, on clamped values.
void LookGrade::applyMixing(const float in[3], float out[3]) const
{
    float c[3] = {in[0], in[1], in[2]};
    if (monochrome) {
        const float l = float(mixer[0]) * c[0] + float(mixer[1]) * c[1] + float(mixer[2]) * c[2];
        c[0] = c[1] = c[2] = l;
    }
    if (saturation != 1 || vibrance != 0) {
        const float l = kernelmath::luma709(c[0], c[1], c[2]);
        const float chroma = kernelmath::clamp01(std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}));
        // Vibrance acts most on dull colours. With saturation 1 and vibrance 0.5, a chroma of 0.2
        // is scaled by 1.4, while a chroma of 1 stays as it is.
        const float f = float(saturation) * (1 + float(vibrance) * (1 - chroma));
        for (int i = 0; i < 3; ++i)
            c[i] = l + (c[i] - l) * f;
    }
    if (m_hasHue) {
        const float r = c[0], g = c[1], b = c[2];
        for (int i = 0; i < 3; ++i)
            c[i] = m_hueMatrix[3 * i] * r + m_hueMatrix[3 * i + 1] * g + m_hueMatrix[3 * i + 2] * b;
    }
    if (shadowAmount != 0 || highlightAmount != 0) {
        const float l = kernelmath::clamp01(kernelmath::luma709(c[0], c[1], c[2]));
        const float b = float(balance);
        // At balance 0 a luma of 0.25 weighs the shadow tone by 0.5625 and the highlight tone by
        // 0.0625. Balance 1 removes the shadow tone and doubles the highlight weight.
        const float ws = (1 - l) * (1 - l) * (1 - b), wh = l * l * (1 + b);
        for (int i = 0; i < 3; ++i)
            c[i] += ws * m_shadowTone[i] + wh * m_highlightTone[i];
    }
    for (int i = 0; i < 3; ++i) {
        float v = kernelmath::clamp01(c[i]);
        if (m_curve[i] != 0)
            v = sCurve(v, m_curve[i]);
        if (fade != 0)
            v = float(fade) + (1 - float(fade)) * v;
        out[i] = kernelmath::clamp01(v);
    }
}

// White balance, lift, gamma and gain need no check, since the monochrome mix merges the channels
// after them. Unequal channel curves would tint the grey again, so they must match; this reads
// prepared values.
bool LookGrade::isNeutralMonochrome() const
{
    return monochrome && shadowAmount == 0 && highlightAmount == 0 && m_curve[0] == m_curve[1] &&
           m_curve[1] == m_curve[2];
}
