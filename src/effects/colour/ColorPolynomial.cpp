/*
 * Bends each colour channel by its own cubic curve. polynomialInputs() crosses three channels with
 * four terms to make twelve sliders, and outputImage() rebuilds the same key names to collect the
 * coefficients. The curve's output is then clamped and cropped, and if either filter gives nothing
 * the input is returned.
 */
#include "effects/colour/ColorPolynomial.h"

#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

namespace {

QList<FilterInput> polynomialInputs()
{
    QList<FilterInput> inputs;
    const struct
    {
        char letter;
        const char *name, *group;
    } channels[] = {{'R', "Red", "Red Channel"}, {'G', "Green", "Green Channel"}, {'B', "Blue", "Blue Channel"}};
    // The terms run in rising powers of the channel value x. The defaults 0, 1, 0, 0 give x
    // itself; raising Z to 0.5 turns 0.4 into 0.4 + 0.5 × 0.16 = 0.48.
    const struct
    {
        char letter;
        const char *name;
        double minimum, maximum, value;
    } terms[] = {{'X', "Bias", -1, 1, 0}, {'Y', "Color", 0, 2, 1}, {'Z', "Quadratic", -1, 1, 0}, {'W', "Cubic", -1, 1, 0}};
    for (const auto &c : channels)
        for (const auto &t : terms) {
            // No identity value: the panel shows no reset mark on these sliders.
            FilterInput in = FilterInput::number(QStringLiteral("input%1%2").arg(QLatin1Char(c.letter)).arg(QLatin1Char(t.letter)), t.value)
                                 .range(t.minimum, t.maximum)
                                 .slider(t.minimum, t.maximum)
                                 .display(QStringLiteral("%1 (%2)").arg(QLatin1String(t.name), QLatin1String(c.name)));
            // Just the first term of a channel carries the group title, so each title appears
            // once.
            if (t.letter == 'X')
                in.with(kParameterGroup, QString::fromLatin1(c.group));
            inputs << in;
        }
    return inputs;
}

} // namespace

ColorPolynomial::ColorPolynomial()
    : BuiltinWrapperFilter(QStringLiteral("ColorPolynomial"), polynomialInputs(),
                           {"inputBW", "inputBZ", "inputBY", "inputBX", "inputGW", "inputGZ", "inputGY", "inputGX",
                            "inputRW", "inputRZ", "inputRY", "inputRX"})
{
}

void ColorPolynomial::registerFilter()
{
    registerWrapper(QStringLiteral("ColorPolynomial"), QStringLiteral("Color Polynomial"),
                    [] { return std::make_unique<ColorPolynomial>(); });
}

Image ColorPolynomial::outputImage() const
{
    const Image in = input();
    auto coefficients = [this](char channel) {
        std::vector<double> v;
        // CIColorPolynomial reads its vector as constant, linear, square and cube, so the letters
        // must keep this order. The cast through float rounds each value to single precision.
        for (char term : {'X', 'Y', 'Z', 'W'})
            v.push_back(double(float(numberForKey(QStringLiteral("input%1%2").arg(QLatin1Char(channel)).arg(QLatin1Char(term))))));
        return QVariant::fromValue(Vector(std::move(v)));
    };
    // The alpha coefficients 0, 1, 0, 0 leave alpha as it is.
    const Image poly = run(QStringLiteral("CIColorPolynomial"),
                           {{"inputRedCoefficients", coefficients('R')}, {"inputGreenCoefficients", coefficients('G')},
                            {"inputBlueCoefficients", coefficients('B')},
                            {"inputAlphaCoefficients", QVariant::fromValue(Vector{0, 1, 0, 0})}},
                           in);
    // The empty map leaves the clamp at its defaults. A null `poly` makes run() return null as
    // well, so the check below covers both steps.
    const Image out = run(QStringLiteral("CIColorClamp"), {}, poly);
    return out.isNull() ? in : out.imageByCroppingToRect(in.extent());
}
