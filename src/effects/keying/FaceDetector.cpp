/*
 * Finds faces in the input and applies colour, distortion and blur around each, with an optional
 * white square outline. The kRows table feeds the declarations, the key list and the attributes. A
 * render asks a detector it does not own for the faces, then works through them one by one, each
 * result becoming the base for the next, and finally crops to the input's extent. Without a
 * detector the input passes through.
 */
#include "effects/keying/FaceDetector.h"

#include <algorithm>

#include "effects/keying/KeyingEffects.h"
#include "platform/image/Color.h"
#include "platform/image/Detector.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/Vector.h"

namespace facedetector {
namespace {

// One row of the input table. For "inputColor" just the key and display name count, because
// declarationOf returns before it reads the numbers.
struct Row
{
    const char *key, *display;
    double minimum, maximum, value;
    bool identity;
};

// In the panel's order.
constexpr Row kRows[] = {
    {"inputBorderRadius", "Frame Size", 0.5, 4, 1, false},
    {"inputBorderSize", "Border Width", 0, 0.5, 0, false},
    {"inputDistortionScale", "Distortion Scale", 0.1, 1, 0.5, true},
    {"inputDistortionRadius", "Distortion Radius", 0, 4, 0, false},
    {"inputColorIntensity", "Color Intensity", 0, 1, 0, false},
    {"inputColor", "Color", 0, 0, 0, false},
    {"inputBlur", "Blur", 0, 50, 0, false},
    {"inputSaturation", "Saturation", 0, 2, 1, false},
    {"inputSize", "Size", 0.5, 4, 1, false},
};

FilterInput declarationOf(const Row &row)
{
    const QString key = QString::fromLatin1(row.key);
    // The colour input is picked out by its key, so renaming the row without changing this test
    // would turn it into a number input.
    if (key == QLatin1String("inputColor"))
        return FilterInput::color(key, QVariant::fromValue(Color(1, 0, 0, 1)), kCIAttributeTypeOpaqueColor)
            .display(QString::fromLatin1(row.display));
    FilterInput in = FilterInput::number(key, row.value)
                         .range(row.minimum, row.maximum)
                         .slider(row.minimum, row.maximum)
                         .display(QString::fromLatin1(row.display));
    if (row.identity)
        in.identity(row.value);
    return in;
}

// A colour image has no bounds of its own; the crop gives it the shape of `rect`, which need not
// be square.
Image square(const Color &colour, const Rect &rect)
{
    return Image::imageWithColor(colour).imageByCroppingToRect(rect);
}

} // namespace
} // namespace facedetector

using namespace facedetector;

FaceDetector::FaceDetector()
{
    setName(QStringLiteral("FaceDetector"));
    declareInput(FilterInput::image(kCIInputImageKey));
    for (const Row &row : kRows)
        declareInput(declarationOf(row));
}

void FaceDetector::registerFilter()
{
    FilterRegistry::registerFilterName(
        QStringLiteral("FaceDetector"), [] { return std::make_unique<FaceDetector>(); },
        {{kCIAttributeFilterDisplayName, QStringLiteral("Face Detector")},
         {kCIAttributeFilterCategories,
          QStringList{kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage}}});
}

QStringList FaceDetector::inputKeys() const
{
    QStringList keys;
    for (const Row &row : kRows)
        keys.append(QString::fromLatin1(row.key));
    return keys;
}

QVariantMap FaceDetector::customAttributes() const
{
    QVariantMap attributes;
    for (const Row &row : kRows)
        attributes.insert(QString::fromLatin1(row.key), declarationOf(row).attributes());
    attributes.insert(kCIAttributeFilterName, QStringLiteral("FaceDetector"));
    attributes.insert(kCIAttributeFilterDisplayName, QStringLiteral("Face Detector"));
    return attributes;
}

Image FaceDetector::outputImage() const
{
    using KeyingEffects::run;
    const Image input = imageForKey(kCIInputImageKey);
    // Locking the weak pointer keeps the detector alive until the render ends, even if its owner
    // lets go meanwhile.
    const std::shared_ptr<Detector> detector = m_detector.lock();
    if (!detector || input.isNull())
        return input;
    auto number = [this](const char *key) { return numberForKey(QString::fromLatin1(key)); };
    const double saturation = number("inputSaturation"), blur = number("inputBlur"),
                 intensity = number("inputColorIntensity"), frameSize = number("inputBorderRadius"),
                 distortion = number("inputDistortionRadius"), border = number("inputBorderSize"),
                 size = number("inputSize");
    // Tested before detection, so that settings with nothing to do cost no face search. The border
    // width is not needed here, since a frame size of 0 already rules out the outline.
    if (saturation == 1 && blur == 0 && intensity == 0 && frameSize == 0 && distortion == 0)
        return input;
    // Orientation 1 is the upright one. An empty result is not a failure: the loop is skipped and
    // the input comes back.
    const auto faces = detector->featuresInImage(input, {{QLatin1String(kCIDetectorImageOrientation), 1}});
    if (!faces)
        return input;
    const QVariant tint = valueForKey(QStringLiteral("inputColor"));
    Image current = input;
    for (const FaceFeature &face : *faces) {
        const Rect &b = face.bounds;
        // Sizes follow the shorter side of the face: a 200 x 160 box at size 1 gives m = 160 and r
        // = 160.
        const double cx = b.x + b.width / 2, cy = b.y + b.height / 2, m = std::min(b.width, b.height), r = size * m;
        const QVariant centre = QVariant::fromValue(Vector::withXY(cx, cy));
        // Opaque up to two thirds of r, then fading to clear at r, so for r = 160 the effect fades
        // between about 107 and 160 from the centre.
        const Image mask = run(QStringLiteral("CIRadialGradient"),
                               {{QStringLiteral("inputRadius0"), 2 * r / 3},
                                {QStringLiteral("inputRadius1"), r},
                                {QStringLiteral("inputColor0"), QVariant::fromValue(Color(1, 1, 1, 1))},
                                {QStringLiteral("inputColor1"), QVariant::fromValue(Color(0, 0, 0, 0))},
                                {QStringLiteral("inputCenter"), centre}},
                               Image());
        // Treatment starts from the untouched input, not from `current`, so where faces overlap
        // the effects are not applied twice.
        Image treated = input;
        if (saturation != 1)
            treated = run(QStringLiteral("CIColorControls"), {{QStringLiteral("inputSaturation"), saturation}}, treated);
        if (intensity != 0)
            treated = run(QStringLiteral("CIColorMonochrome"),
                          {{QStringLiteral("inputColor"), tint}, {QStringLiteral("inputIntensity"), intensity}}, treated);
        if (distortion != 0)
            treated = run(QStringLiteral("CIBumpDistortion"),
                          {{QStringLiteral("inputScale"), number("inputDistortionScale")},
                           {QStringLiteral("inputRadius"), distortion * m},
                           {QStringLiteral("inputCenter"), centre}},
                          treated);
        // Blur comes last and therefore also softens the tint and the distortion.
        if (blur != 0)
            treated = run(QStringLiteral("CIGaussianBlur"), {{QStringLiteral("inputRadius"), blur}}, treated);
        // Blending over `current` keeps the faces already done; a null result leaves it as it was.
        const Image blended = KeyingEffects::blend(QStringLiteral("CIBlendWithAlphaMask"), treated, current, mask);
        if (!blended.isNull())
            current = blended;
        if (frameSize != 0 && border != 0) {
            // `outer` is the full side of the square, not half of it. With r = 160, frame size 1
            // and border 0.1 it is 160, the inset is 16 and the opening is 128 wide.
            const double outer = frameSize * r, inset = border * r;
            const Rect o(cx - outer / 2, cy - outer / 2, outer, outer);
            // A wide border on a small frame can exceed half the side: r = 160, frame size 0.5 and
            // border 0.5 give 80 - 160 = -80, which is held at 0.
            const Rect i(o.x + inset, o.y + inset, std::max(0.0, outer - 2 * inset), std::max(0.0, outer - 2 * inset));
            const Image white = square(Color(1, 1, 1, 1), o);
            // The mask is white with a black middle. CIBlendWithMask goes by brightness, so white
            // is drawn on the border alone and `current` shows inside and around it.
            const Image ring = square(Color(0, 0, 0, 1), i).imageByCompositingOverImage(white);
            const Image framed = KeyingEffects::blend(QStringLiteral("CIBlendWithMask"), white, current, ring);
            if (!framed.isNull())
                current = framed;
        }
    }
    // Blur and outline can reach past the frame's edges, so the result is cut back to the input's
    // size.
    return current.imageByCroppingToRect(input.extent());
}
