/*
 * Builds the shared part of a colour-range effect out of small steps that a subclass joins in its
 * own outputImage. selectionMask turns the source colour, tolerance and mix into a mask, smoothed
 * blurs whichever picture the subclass hands it, and blend lays a picture over the frame through a
 * mask. The steps read the current input values on each call and keep no intermediate pictures.
 * When blend lacks its filter or a picture, it gives back the input frame.
 */
#include "effects/colour/ColourRangeFilter.h"

#include "effects/colour/ColourEffects.h"

#include "platform/image/ColourEffectKernels.h"
#include "platform/image/FilterAttributes.h"

ColourRangeFilter::ColourRangeFilter(const QString &className, const QList<FilterInput> &extraInputs,
                                     const QStringList &inputKeys)
    : m_inputKeys(inputKeys)
{
    setName(className);
    // Must run before the lookup by name below, and before a subclass constructor looks up its own
    // kernel.
    registerColourEffectKernels();
    m_maskKernel = KernelRegistry::colorKernelWithName(QStringLiteral("csub"));
    declareInputs({FilterInput::image(kCIInputImageKey), number("inputTolerance", "Tolerance", 0, 1, 0.05),
                   number("inputBlur", "Smoothing", 0, 20, 10), number("inputOpacity", "Mix", 0.1, 1, 1),
                   FilterInput::color(QStringLiteral("inputSourceColor"), QVariant::fromValue(Color(0, 0, 0, 1)),
                                      kCIAttributeTypeOpaqueColor)
                       .display(QStringLiteral("Source Color"))});
    // Declared after the shared inputs, so a subclass adds to them without repeating them.
    declareInputs(extraInputs);
}

FilterInput ColourRangeFilter::number(const char *key, const char *displayName, double minimum, double maximum,
                                      double value)
{
    return colourEffectNumber(key, displayName, minimum, maximum, value);
}

// The default 0 is also the slider's minimum, so an untouched percentage asks for no change.
FilterInput ColourRangeFilter::percent(const char *key, const char *displayName)
{
    return number(key, displayName, 0, 100, 0);
}

void ColourRangeFilter::registerRange(const QString &className, const QString &displayName,
                                      std::function<std::unique_ptr<Filter>()> constructor)
{
    registerColourEffectClass(className, displayName, std::move(constructor));
}

Color ColourRangeFilter::colour(const char *key) const
{
    const QString name = QString::fromLatin1(key);
    QVariant v = valueForKey(name);
    // A value that is unset or holds another type falls back to the declared default. A key that
    // was never declared ends as a default-constructed Color.
    if (!v.canConvert<Color>()) {
        const FilterInput *in = declaredInput(name);
        v = in ? in->defaultValue : QVariant();
    }
    return v.value<Color>();
}

Image ColourRangeFilter::selectionMask(const Image &input) const
{
    if (!m_maskKernel)
        return {};
    const Color source = colour("inputSourceColor");
    // The colour's alpha is not passed.
    return m_maskKernel->applyWithExtent(input.extent(), {input, float(value("inputTolerance")),
                                                          float(value("inputOpacity")), source.r, source.g, source.b});
}

Image ColourRangeFilter::smoothed(const Image &image, const Image &input) const
{
    auto blur = Filter::filterWithName(QStringLiteral("CIGaussianBlur"));
    if (!blur)
        return image;
    blur->setDefaults();
    blur->setValue(QStringLiteral("inputRadius"), value("inputBlur"));
    // Repeating the edge pixels outwards keeps the blur from mixing transparency into the border.
    // The clamped picture has no bounds, which is why the result is cropped to the input's extent
    // below.
    blur->setValue(kCIInputImageKey, QVariant::fromValue(image.imageByClampingToExtent()));
    const Image out = blur->outputImage();
    blur->setValue(kCIInputImageKey, QVariant());
    return out.isNull() ? image : out.imageByCroppingToRect(input.extent());
}

Image ColourRangeFilter::blend(const Image &input, const Image &picture, const Image &mask)
{
    auto over = Filter::filterWithName(QStringLiteral("CIBlendWithMask"));
    // A null picture or mask from a failed kernel is accepted here, and the frame passes through
    // unchanged.
    if (!over || picture.isNull() || mask.isNull())
        return input;
    over->setValue(kCIInputImageKey, QVariant::fromValue(picture));
    over->setValue(kCIInputBackgroundImageKey, QVariant::fromValue(input));
    over->setValue(kCIInputMaskImageKey, QVariant::fromValue(mask));
    const Image out = over->outputImage();
    over->setValue(kCIInputImageKey, QVariant());
    over->setValue(kCIInputBackgroundImageKey, QVariant());
    over->setValue(kCIInputMaskImageKey, QVariant());
    return out.isNull() ? input : out;
}
