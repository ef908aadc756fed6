/*
 * Lays the well's picture over the chain's image with the chosen operation. outputImage fetches
 * the picture from the well the first time it needs it and reuses the stored one afterwards, then
 * places it, records the rectangle it covers and composites it. Whenever a step has nothing to
 * work with, the chain's image is returned as it came.
 */
#include "effects/layers/CompositingFilter.h"

#include "model/CompositingOperationMenu.h"
#include "model/EffectRegistration.h"
#include "platform/image/FilterAttributes.h"

namespace compositingfilter {
namespace {

const QString kClassName = QStringLiteral("CompositingFilter");
const QString kDisplayName = QStringLiteral("Compositing Filter");

} // namespace
} // namespace compositingfilter

CompositingFilter::CompositingFilter()
{
    setName(compositingfilter::kClassName);
    declareBlendInputs(2.0, {});
    createMenu();
}

void CompositingFilter::registerFilter()
{
    registerEffectClass(compositingfilter::kClassName, compositingfilter::kDisplayName,
                        [] { return std::make_unique<CompositingFilter>(); });
}

QStringList CompositingFilter::inputKeys() const
{
    return {QStringLiteral("inputSize"), QStringLiteral("inputRotation"), QStringLiteral("inputOpacity")};
}

QVariantMap CompositingFilter::customAttributes() const
{
    QVariantMap attributes = attributesOf({QStringLiteral("inputSelectedFilter"), QStringLiteral("inputOpacity"),
                                           QStringLiteral("inputSize"), QStringLiteral("inputRotation")},
                                          compositingfilter::kDisplayName);
    // The picture input is not among the keys handed to attributesOf, so its entry is added by
    // hand.
    attributes.insert(QStringLiteral("inputBlendImage"),
                      QVariantMap{{kCIAttributeClass, QStringLiteral("CIImage")},
                                  {kCIAttributeType, QStringLiteral("CIImage")}});
    return attributes;
}

Image CompositingFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    const quint64 n = followSelectedFilter();
    // The well itself must hold a picture: one stored only through setInputBlendImage is not drawn
    // while the well is empty.
    if (input.isNull() || !wellHasPicture() || n == CompositingOperationMenu::noOperation)
        return input;
    // Unlike BlendFilter, which waits for the next render, the picture fetched here is used in
    // this one.
    if (picture().isNull())
        takePictureFromWell();
    // Checked again, since the well may have yielded no image.
    if (picture().isNull() || CompositingOperationMenu::platformFilterName(n).isEmpty())
        return input;
    // At a preview scaling of 0.5 a "Size" of 1 draws the picture at half size, in keeping with
    // the reduced preview.
    const double scale = previewScaling() * numberOrDefault(QStringLiteral("inputSize"));
    const Image placed = placedLayer(picture(), numberOrDefault(QStringLiteral("inputRotation")), scale, input.extent());
    recordImageRect(placed);
    const Image output = CompositingOperationMenu::composite(
        n, placed, input, float(numberOrDefault(QStringLiteral("inputOpacity"))));
    return output.isNull() ? input : output;
}
