/*
 * Runs the input through a colour kernel and lays the result over the background image. The kernel
 * is looked up by name once, at construction, and each render passes it the current angle, width
 * and tolerance. A missing input, kernel or composite ends in the input being returned, so a
 * render does not report an error.
 */
#include "effects/keying/ChromaKeyHSVFilter.h"

#include "effects/keying/KeyingEffects.h"
#include "platform/image/ColorKernel.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/KernelRegistry.h"

ChromaKeyHSVFilter::ChromaKeyHSVFilter() : m_kernel(KernelRegistry::kernelWithName(QStringLiteral("CKHsv")))
{
    setName(QStringLiteral("ChromaKeyHSVFilter"));
    declareInputs({
        FilterInput::image(kCIInputImageKey),
        FilterInput::image(kCIInputBackgroundImageKey),
        FilterInput::number(QStringLiteral("inputCenterAngle"), 120, kCIAttributeTypeAngle)
            .slider(0, 360)
            .display(QStringLiteral("Center angle")),
        FilterInput::number(QStringLiteral("inputAngleWidth"), 100, kCIAttributeTypeAngle)
            .range(0, 360)
            .slider(0, 360)
            .display(QStringLiteral("Angle width")),
        FilterInput::number(QStringLiteral("inputValueTolerance"), 1)
            .range(0, 1)
            .slider(0, 1)
            .display(QStringLiteral("Tolerance")),
    });
}

std::unique_ptr<ChromaKeyHSVFilter> ChromaKeyHSVFilter::filterWithName(const QString &)
{
    return std::make_unique<ChromaKeyHSVFilter>();
}

QVariantMap ChromaKeyHSVFilter::customAttributes() const
{
    // Starts from the base class's map and takes the two images out, which leaves the number
    // inputs described together with the names set below.
    QVariantMap attributes = Filter::customAttributes();
    attributes.remove(QLatin1String(kCIInputImageKey));
    attributes.remove(QLatin1String(kCIInputBackgroundImageKey));
    attributes.insert(QLatin1String(kCIAttributeFilterName), QStringLiteral("ChromaKeyHSVFilter"));
    attributes.insert(QLatin1String(kCIAttributeFilterDisplayName), QStringLiteral("Chroma Key (Color)"));
    return attributes;
}

QStringList ChromaKeyHSVFilter::inputKeys() const
{
    return {QStringLiteral("inputValueTolerance"), QStringLiteral("inputAngleWidth"), QStringLiteral("inputCenterAngle")};
}

Image ChromaKeyHSVFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    // The cast gives null both when the lookup found no kernel and when it found one of another
    // type, so a single test covers the two cases.
    const auto *kernel = dynamic_cast<const ColorKernel *>(m_kernel.get());
    if (input.isNull() || !kernel)
        return input;
    // The kernel receives its arguments by position: image, centre angle, angle width, tolerance.
    // Reordering the list would change the key without any error.
    const Image keyed = kernel->applyWithExtent(
        input.extent(), {input, numberForKey(QStringLiteral("inputCenterAngle")),
                         numberForKey(QStringLiteral("inputAngleWidth")), numberForKey(QStringLiteral("inputValueTolerance"))});
    // The keyed image goes on top, so the background shows where the kernel left it transparent.
    const Image out = KeyingEffects::blend(QStringLiteral("CISourceOverCompositing"), keyed,
                                           imageForKey(kCIInputBackgroundImageKey));
    return out.isNull() ? input : out;
}
