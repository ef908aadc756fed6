/*
 * Keys a hue band by building two colour cubes on every render, a fine one for the mask and a
 * coarse one for the edge, and running them through built-in filters. The two flags decide where
 * the background comes from and whether the keyed frame is returned before it is composited. The
 * well is held by a guarded pointer and is consulted only while the background flag is off.
 */
#include "effects/keying/ChromaKeyImageFilter.h"

#include <algorithm>

#include "effects/keying/KeyCube.h"
#include "effects/keying/KeyingEffects.h"
#include "model/capabilities/ImageWellPicture.h"
#include "platform/image/AffineTransform.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

namespace chromakeyimage {
namespace {

// A number input stored and read like the others; with no default, setDefaults leaves it
// unset.
FilterInput number(const char *key, const QVariant &defaultValue)
{
    // The default is replaced after construction so that an empty QVariant can stand for "no
    // default", which the numeric argument does not express.
    FilterInput input = FilterInput::number(QString::fromLatin1(key), 0);
    input.defaultValue = defaultValue;
    return input;
}

} // namespace
} // namespace chromakeyimage

ChromaKeyImageFilter::ChromaKeyImageFilter()
{
    using chromakeyimage::number;
    setName(QStringLiteral("ChromaKeyImageFilter"));
    declareInputs({
        FilterInput::image(kCIInputImageKey),
        FilterInput::image(kCIInputBackgroundImageKey),
        number("inputCubeDimension", 32),
        number("inputCenterAngle", 120.0),
        number("inputAngleWidth", 30.0),
        number("inputBlendRadius", 1.0),
        number("inputAlphaValue", 0.6),
        number("inputSaturationTarget", {}),
        number("inputSaturationTolerance", {}),
        number("inputValueTarget", {}),
        number("inputValueTolerance", {}),
    });
}

std::unique_ptr<ChromaKeyImageFilter> ChromaKeyImageFilter::filterWithName(const QString &)
{
    return std::make_unique<ChromaKeyImageFilter>();
}

QVariantMap ChromaKeyImageFilter::customAttributes() const
{
    return KeyCube::keyCubeAttributes(0);
}

QStringList ChromaKeyImageFilter::inputKeys() const
{
    // The four saturation and value inputs are declared in the constructor but left out here, so
    // this list names just the inputs that shape the key.
    return {QStringLiteral("inputCubeDimension"), QStringLiteral("inputAlphaValue"), QStringLiteral("inputBlendRadius"),
            QStringLiteral("inputAngleWidth"), QStringLiteral("inputCenterAngle")};
}

Image ChromaKeyImageFilter::backgroundFromWell(const Image &frame) const
{
    // The QPointer turns null once the well is destroyed, and the cast of null is null, so a
    // deleted well is handled like an empty one.
    const auto *well = dynamic_cast<const ImageWellPicture *>(m_imageView.data());
    const QImage picture = well ? well->image() : QImage();
    if (picture.isNull() || frame.isNull())
        return {};
    // Each axis has its own factor, so the picture's proportions are not kept: 400 x 400 on a 1920
    // x 1080 frame is scaled by 4.8 and 2.7.
    const Rect extent = frame.extent();
    return Image::imageWithQImage(picture).imageByApplyingTransform(
        AffineTransform::makeScale(extent.width / picture.width(), extent.height / picture.height()));
}

Image ChromaKeyImageFilter::outputImage() const
{
    using KeyingEffects::run;
    const Image input = imageForKey(kCIInputImageKey);
    Image background = imageForKey(kCIInputBackgroundImageKey);
    if (!m_getImageFromInputBackgroundVideo) {
        // The well is read afresh at every render, so a new picture shows at the next one.
        background = backgroundFromWell(input);
    }
    const int n = KeyCube::usedDimension(numberForKey(QStringLiteral("inputCubeDimension")));
    const double width = numberForKey(QStringLiteral("inputAngleWidth"));
    // A missing background stops the render only when it should have come from the well; in the
    // other mode it may be null.
    if (input.isNull() || n == 0 || (background.isNull() && !m_getImageFromInputBackgroundVideo) || width == 0)
        return input;
    const float centre = KeyCube::radians(numberForKey(QStringLiteral("inputCenterAngle")));

    // Each cube entry is four floats, 16 bytes, so n = 32 takes 524288 bytes. The buffer starts
    // uninitialised and must be filled before use, hence the return when filling fails.
    QByteArray maskCube(qsizetype(n) * n * n * 16, Qt::Uninitialized);
    if (!KeyCube::fillHueRangeCube(maskCube, n, KeyCube::Key, centre, KeyCube::radians(std::min(width + 30, 360.0)), 1, 1,
                                   1, 1))
        return input;
    // The blurred copy only feeds the two cubes; the final blend takes the sharp input, so the
    // blur softens the key and not the kept picture.
    const double blendRadius = numberForKey(QStringLiteral("inputBlendRadius"));
    const Image source =
        blendRadius > 0 ? run(QStringLiteral("CIGaussianBlur"), {{QStringLiteral("inputRadius"), blendRadius}}, input)
                        : input;
    const Image mask = run(QStringLiteral("CIColorCube"),
                           {{QStringLiteral("inputCubeDimension"), n}, {QStringLiteral("inputCubeData"), maskCube}}, source);

    // With two samples per axis the cube holds just the eight corner colours, and the filter
    // interpolates between them, so alpha changes gradually with colour.
    QByteArray edgeCube(2 * 2 * 2 * 16, Qt::Uninitialized);
    if (!KeyCube::fillHueRangeCube(edgeCube, 2, KeyCube::Key, centre, KeyCube::radians(width), 1, 1, 1, 1))
        return input;
    Image edge = run(QStringLiteral("CIColorCube"),
                     {{QStringLiteral("inputCubeDimension"), 2}, {QStringLiteral("inputCubeData"), edgeCube}}, source);
    const double alphaValue = numberForKey(QStringLiteral("inputAlphaValue"));
    // A colour matrix adds its bias after multiplying, so subtracting before the gain of 4 takes a
    // separate pass. At 0.6, an alpha of 0.75 becomes 0.6 and one of 0.85 reaches 1.
    edge = run(QStringLiteral("CIColorMatrix"),
               {{QStringLiteral("inputBiasVector"), QVariant::fromValue(Vector::withXYZW(0, 0, 0, -alphaValue))}}, edge);
    edge = run(QStringLiteral("CIColorMatrix"),
               {{QStringLiteral("inputAVector"), QVariant::fromValue(Vector::withXYZW(0, 0, 0, 4))}}, edge);
    edge = run(QStringLiteral("CIColorClamp"), {}, edge);
    edge = run(QStringLiteral("CIColorControls"), {{QStringLiteral("inputSaturation"), 0.1}}, edge);

    const Image keyed = KeyingEffects::blend(QStringLiteral("CIBlendWithAlphaMask"), input, edge, mask);
    if (m_filterIsForVideo || keyed.isNull())
        return keyed.isNull() ? input : keyed;
    // The keyed frame acts as its own mask, so the background appears where its alpha is 0.
    const Image out = KeyingEffects::blend(QStringLiteral("CIBlendWithAlphaMask"), keyed, background, keyed);
    return out.isNull() ? input : out;
}
