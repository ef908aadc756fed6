/*
 * Adjusts shadows, midtones and highlights separately by giving a kernel both the frame and a
 * reference made from it. A table row supplies the kernel, the key prefix and the function that
 * turns tolerances into range numbers. Rendering leaves early when the levels are neutral, builds
 * the reference with contrast and optional smoothing, and then applies the kernel over the input's
 * extent.
 */
#include "effects/colour/LevelAdjusterFilter.h"

#include "platform/image/FilterAttributes.h"

#include <algorithm>
#include <cmath>

namespace leveladjusterfilter {

// Builds the input rows for one prefix. With "inputSaturation" and "saturation" the first row has
// the key "inputSaturationShadows" and the name "Shadows saturation"; an empty noun leaves just
// "Shadows".
QList<KernelAdjusterFilter::Input> levelInputs(const char *prefix, const char *noun)
{
    // The display names outlive the effect: they are built once per kind.
    static QHash<QString, QList<QByteArray>> names;
    const QString kind = QString::fromLatin1(prefix);
    // The rows hold bare pointers into these byte arrays, so an entry is filled once and must not
    // be changed or removed later.
    if (!names.contains(kind)) {
        QList<QByteArray> n;
        for (const char *range : {"Shadows", "Midtones", "Highlights"})
            n << QByteArray(prefix) + range << (*noun ? QByteArray(range) + " " + noun : QByteArray(range));
        names.insert(kind, n);
    }
    // Even positions hold keys and odd ones display names, in the order shadows, midtones,
    // highlights.
    const QList<QByteArray> &n = names[kind];
    return {{n[0].constData(), n[1].constData(), 0, 2, 1},
            {n[2].constData(), n[3].constData(), 0, 2, 1},
            {n[4].constData(), n[5].constData(), 0, 2, 1},
            {"inputBlur", "Smoothing", 0, 100, 0},
            {"inputContrast", "Contrast", 0.25, 4, 1},
            {"inputShadowsTolerance", "Shadows tolerance", 0, 1, 0.3},
            {"inputMidtonesTolerance", "Midtones tolerance", 0.2, 0.4, 0.3},
            {"inputHighlightsTolerance", "Highlights tolerance", 0, 1, 0.6}};
}

// Exposure: the lowest and highest tolerance (twice the midtones' for the highest) and the
// width between them, at most the midtones'.
std::array<double, 3> exposureRanges(double s, double m, double h)
{
    // A minimum or maximum ignores an operand that is not a number.
    auto lo = [](double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); };
    auto hi = [](double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); };
    const double low = lo(lo(s, m), h);
    const double high = hi(hi(s, 2 * m), h);
    // With ordinary numbers the highest is at least 2m and the lowest at most m, so the width
    // comes out as m, rounding aside. The defaults 0.3, 0.3 and 0.6 give a lowest of 0.3, a
    // highest of 0.6 and a width of 0.3.
    const double width = std::min(m, std::max(high - low, 0.0));
    return {low, width, high};
}

// Saturation: the tolerances as they are.
std::array<double, 3> saturationRanges(double s, double m, double h)
{
    // Here the middle number is the midtones tolerance itself, with no bounds worked out from the
    // other two.
    return {s, m, h};
}

struct Level
{
    const char *className;
    const char *displayName;
    const char *kernelName;
    const char *prefix; // of the level keys: "<prefix>Shadows" …
    const char *noun;   // after the range in the level's display name; none when empty
    LevelAdjusterFilter::RangeArguments rangeArguments;
};

// Static storage keeps the rows alive for the factories, which capture them by reference.
const Level kLevels[] = {
    {"LevelSaturation", "Saturation", "levelSaturation", "inputSaturation", "saturation", saturationRanges},
    {"LevelExposure", "Exposure", "levelExposure", "inputExposure", "", exposureRanges},
};

} // namespace leveladjusterfilter

void LevelAdjusterFilter::registerAdjusters()
{
    for (const leveladjusterfilter::Level &row : leveladjusterfilter::kLevels) {
        const QString className = QString::fromLatin1(row.className);
        registerAdjuster(className, QString::fromUtf8(row.displayName), [&row, className] {
            return std::make_unique<LevelAdjusterFilter>(className, QString::fromLatin1(row.kernelName), row.prefix,
                                                         row.noun, row.rangeArguments);
        });
    }
}

// The key list puts smoothing and contrast first and runs from highlights to shadows, the reverse
// of the declaration order.
LevelAdjusterFilter::LevelAdjusterFilter(const QString &className, const QString &kernelName, const char *prefix,
                                         const char *noun, RangeArguments rangeArguments)
    : KernelAdjusterFilter(className, kernelName, leveladjusterfilter::levelInputs(prefix, noun),
                           {"inputBlur", "inputContrast", "inputHighlightsTolerance",
                            QString::fromLatin1(prefix) + "Highlights", "inputMidtonesTolerance",
                            QString::fromLatin1(prefix) + "Midtones", "inputShadowsTolerance",
                            QString::fromLatin1(prefix) + "Shadows"}),
      m_rangeArguments(rangeArguments)
{
    // Indexes 0 to 2 run from shadows to highlights, the order in which the levels are read and
    // handed to the kernel.
    m_levelKeys[0] = QString::fromLatin1(prefix) + "Shadows";
    m_levelKeys[1] = QString::fromLatin1(prefix) + "Midtones";
    m_levelKeys[2] = QString::fromLatin1(prefix) + "Highlights";
}

Image LevelAdjusterFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    // Contrast and smoothing only shape the reference, so with neutral levels they cause no work
    // and change nothing.
    if (isAtIdentity(m_levelKeys[0]) && isAtIdentity(m_levelKeys[1]) && isAtIdentity(m_levelKeys[2]))
        return input;
    double levels[3];
    for (int i = 0; i < 3; ++i)
        levels[i] = numberForKey(m_levelKeys[i]);
    if (input.isNull() || !kernel())
        return input;
    auto controls = Filter::filterWithName(QStringLiteral("CIColorControls"));
    if (!controls)
        return input;
    controls->setDefaults();
    controls->setValue(QStringLiteral("inputContrast"), number("inputContrast"));
    controls->setValue(kCIInputImageKey, QVariant::fromValue(input));
    // The result is taken while the input is still set; clearing the input first would leave the
    // filter nothing to work on.
    Image reference = controls->outputImage();
    controls->setValue(kCIInputImageKey, QVariant());
    if (reference.isNull())
        return input;
    const double blur = number("inputBlur");
    // A radius of 0.5 therefore leaves the reference sharp, as does a blur filter that is missing
    // or gives no image.
    if (blur >= 1.0) {
        if (auto box = Filter::filterWithName(QStringLiteral("CIBoxBlur"))) {
            box->setDefaults();
            box->setValue(QStringLiteral("inputRadius"), blur);
            // Clamping repeats the edge pixels outwards, so the blur does not pull transparency in
            // at the borders. The clamped image has no finite extent, hence the crop back to the
            // input's.
            box->setValue(kCIInputImageKey, QVariant::fromValue(reference.imageByClampingToExtent()));
            const Image blurred = box->outputImage();
            box->setValue(kCIInputImageKey, QVariant());
            if (!blurred.isNull())
                reference = blurred.imageByCroppingToRect(input.extent());
        }
    }
    const std::array<double, 3> range =
        rangeArguments(number("inputShadowsTolerance"), number("inputMidtonesTolerance"), number("inputHighlightsTolerance"));
    // The arguments are positional: frame, reference, three levels, then the three range numbers
    // in the order the range function returned them.
    const Image out = kernel()->applyWithExtent(input.extent(), {input, reference, levels[0], levels[1], levels[2],
                                                                 range[0], range[1], range[2]});
    return out.isNull() ? input : out;
}
