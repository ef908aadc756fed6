/*
 * Recolours the frame through one colour cube that is rebuilt from the current inputs on every
 * render. The inputs are read, checked and turned into cube data by KeyCube, and the built-in cube
 * filter applies that data to the image. If a check, the filling or the filter fails, the input
 * comes back unchanged.
 */
#include "effects/keying/ColorAccent.h"

#include "effects/keying/KeyCube.h"
#include "effects/keying/KeyingEffects.h"
#include "platform/image/FilterAttributes.h"

ColorAccent::ColorAccent()
{
    setName(QStringLiteral("ColorAccent"));
    declareInputs({
        FilterInput::image(kCIInputImageKey),
        FilterInput::number(QStringLiteral("inputCubeDimension"), 32),
        FilterInput::number(QStringLiteral("inputCenterAngle"), 0.0),
        FilterInput::number(QStringLiteral("inputAngleWidth"), 60.0),
        FilterInput::number(QStringLiteral("inputSaturationTarget"), 1.0),
        FilterInput::number(QStringLiteral("inputSaturationTolerance"), 1.0),
        FilterInput::number(QStringLiteral("inputValueTarget"), 1.0),
        FilterInput::number(QStringLiteral("inputValueTolerance"), 1.0),
    });
}

QVariantMap ColorAccent::customAttributes() const
{
    return KeyCube::keyCubeAttributes(1);
}

QStringList ColorAccent::inputKeys() const
{
    // The keys run in the reverse of the order in which the constructor declares them.
    return {QStringLiteral("inputCubeDimension"),       QStringLiteral("inputValueTolerance"),
            QStringLiteral("inputValueTarget"),         QStringLiteral("inputSaturationTolerance"),
            QStringLiteral("inputSaturationTarget"),    QStringLiteral("inputAngleWidth"),
            QStringLiteral("inputCenterAngle")};
}

Image ColorAccent::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    const int n = KeyCube::usedDimension(numberForKey(QStringLiteral("inputCubeDimension")));
    const double width = numberForKey(QStringLiteral("inputAngleWidth"));
    if (input.isNull() || n == 0 || width == 0)
        return input;
    // Four floats per entry make 16 bytes, so a dimension of 32 needs 32 * 32 * 32 * 16 = 524288
    // bytes. The contents are undefined until fillHueRangeCube succeeds.
    QByteArray cube(qsizetype(n) * n * n * 16, Qt::Uninitialized);
    auto number = [this](const char *key) { return float(numberForKey(QString::fromLatin1(key))); };
    // The two angles are converted from degrees to radians, while targets and tolerances go in as
    // stored, narrowed to float.
    if (!KeyCube::fillHueRangeCube(cube, n, KeyCube::Accent, KeyCube::radians(numberForKey(QStringLiteral("inputCenterAngle"))),
                                   KeyCube::radians(width), number("inputSaturationTarget"),
                                   number("inputSaturationTolerance"), number("inputValueTarget"),
                                   number("inputValueTolerance")))
        return input;
    // The dimension passed here must be the n that sized the buffer, since the filter expects n *
    // n * n entries.
    const Image out = KeyingEffects::run(
        QStringLiteral("CIColorCube"), {{QStringLiteral("inputCubeDimension"), n}, {QStringLiteral("inputCubeData"), cube}},
        input);
    return out.isNull() ? input : out;
}
