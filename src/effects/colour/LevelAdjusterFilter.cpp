#include "effects/colour/LevelAdjusterFilter.h"

#include "platform/image/FilterAttributes.h"

namespace {

QList<KernelAdjusterFilter::Input> levelInputs(const char *prefix, const char *noun)
{
    // The display names outlive the effect: they are built once per kind.
    static QHash<QString, QList<QByteArray>> names;
    const QString kind = QString::fromLatin1(prefix);
    if (!names.contains(kind)) {
        QList<QByteArray> n;
        for (const char *range : {"Shadows", "Midtones", "Highlights"})
            n << QByteArray(prefix) + range << (*noun ? QByteArray(range) + " " + noun : QByteArray(range));
        names.insert(kind, n);
    }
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

} // namespace

LevelAdjusterFilter::LevelAdjusterFilter(const QString &className, const QString &kernelName, const char *prefix,
                                         const char *noun)
    : KernelAdjusterFilter(className, kernelName, levelInputs(prefix, noun),
                           {"inputBlur", "inputContrast", "inputHighlightsTolerance",
                            QString::fromLatin1(prefix) + "Highlights", "inputMidtonesTolerance",
                            QString::fromLatin1(prefix) + "Midtones", "inputShadowsTolerance",
                            QString::fromLatin1(prefix) + "Shadows"})
{
    m_levelKeys[0] = QString::fromLatin1(prefix) + "Shadows";
    m_levelKeys[1] = QString::fromLatin1(prefix) + "Midtones";
    m_levelKeys[2] = QString::fromLatin1(prefix) + "Highlights";
}

Image LevelAdjusterFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    double levels[3];
    for (int i = 0; i < 3; ++i)
        levels[i] = numberForKey(m_levelKeys[i]);
    if (levels[0] == 1.0 && levels[1] == 1.0 && levels[2] == 1.0)
        return input;
    if (input.isNull() || !kernel())
        return input;
    auto controls = Filter::filterWithName(QStringLiteral("CIColorControls"));
    if (!controls)
        return input;
    controls->setDefaults();
    controls->setValue(QStringLiteral("inputContrast"), number("inputContrast"));
    controls->setValue(kCIInputImageKey, QVariant::fromValue(input));
    Image reference = controls->outputImage();
    controls->setValue(kCIInputImageKey, QVariant());
    if (reference.isNull())
        return input;
    const double blur = number("inputBlur");
    if (blur >= 1.0) {
        if (auto box = Filter::filterWithName(QStringLiteral("CIBoxBlur"))) {
            box->setDefaults();
            box->setValue(QStringLiteral("inputRadius"), blur);
            box->setValue(kCIInputImageKey, QVariant::fromValue(reference.imageByClampingToExtent()));
            const Image blurred = box->outputImage();
            box->setValue(kCIInputImageKey, QVariant());
            if (!blurred.isNull())
                reference = blurred.imageByCroppingToRect(input.extent());
        }
    }
    const std::array<double, 3> range =
        rangeArguments(number("inputShadowsTolerance"), number("inputMidtonesTolerance"), number("inputHighlightsTolerance"));
    const Image out = kernel()->applyWithExtent(input.extent(), {input, reference, levels[0], levels[1], levels[2],
                                                                 range[0], range[1], range[2]});
    return out.isNull() ? input : out;
}
