/*
 * Makes the keying effects known to the filter registry by name, and runs named filters for a
 * single picture. Registration happens once per process, and filterWithName can create these
 * effects only after it. run and blend share one pattern: create a fresh filter, set its defaults,
 * set the inputs, take the output and then release the images. Both return a null image when the
 * name is unknown.
 */
#include "effects/keying/KeyingEffects.h"

#include <mutex>

#include "effects/keying/ChromaKeyImageFilter.h"
#include "effects/keying/ChromaKeyVideoFilter.h"
#include "effects/keying/ColorAccent.h"
#include "effects/keying/FaceDetector.h"
#include "effects/keying/GSChromaKeyFilter.h"
#include "effects/keying/MaskFilter.h"
#include "platform/image/Filter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterRegistry.h"
#include "platform/image/Image.h"

void registerKeyingEffects()
{
    // The flag makes repeated calls do nothing, and a call arriving from another thread meanwhile
    // waits until the registration is complete.
    static std::once_flag once;
    std::call_once(once, [] {
        // Made by name only: no display name or categories, so no list of the registry's
        // effects by category offers them.
        FilterRegistry::registerFilterName(QStringLiteral("ChromaKeyImageFilter"),
                                           [] { return std::make_unique<ChromaKeyImageFilter>(); });
        FilterRegistry::registerFilterName(QStringLiteral("ColorAccent"), [] { return std::make_unique<ColorAccent>(); });
        FilterRegistry::registerFilterName(QStringLiteral("GSChromaKeyFilter"),
                                           [] { return std::make_unique<GSChromaKeyFilter>(); });
        MaskFilter::registerFilter();
        ChromaKeyVideoFilter::registerFilter();
        FaceDetector::registerFilter();
    });
}

// Kept by hand beside the registrations above, in the same order; a class added or removed there
// has to be changed here too.
QList<QPair<QString, QString>> keyingEffectSuperclasses()
{
    const QString base = QStringLiteral("CIFilter");
    return {{QStringLiteral("ChromaKeyImageFilter"), base},
            {QStringLiteral("ColorAccent"), base},
            {QStringLiteral("GSChromaKeyFilter"), base},
            {QStringLiteral("MaskFilter"), base},
            {QStringLiteral("ChromaKeyVideoFilter"), base},
            {QStringLiteral("FaceDetector"), base}};
}

namespace KeyingEffects {

Image run(const QString &name, const QVariantMap &values, const Image &image)
{
    const std::unique_ptr<Filter> filter = Filter::filterWithName(name);
    if (!filter)
        return {};
    // Defaults come first, since setting them later would overwrite the caller's values.
    filter->setDefaults();
    for (auto it = values.begin(); it != values.end(); ++it)
        filter->setValue(it.key(), it.value());
    // Set after the values, so an input image among them gives way to `image`.
    filter->setValue(QLatin1String(kCIInputImageKey), QVariant::fromValue(image));
    const Image out = filter->outputImage();
    // The output is taken before the input is emptied, because outputImage reads the image from
    // the filter.
    filter->setValue(QLatin1String(kCIInputImageKey), QVariant());
    return out;
}

// Unlike run, this refuses a null image or background and returns a null image without asking the
// filter.
Image blend(const QString &name, const Image &image, const Image &background, const Image &mask)
{
    const std::unique_ptr<Filter> filter = Filter::filterWithName(name);
    if (!filter || image.isNull() || background.isNull())
        return {};
    filter->setDefaults();
    filter->setValue(QLatin1String(kCIInputImageKey), QVariant::fromValue(image));
    filter->setValue(QLatin1String(kCIInputBackgroundImageKey), QVariant::fromValue(background));
    // Without a mask the key is left untouched, which lets filters that have no mask input go
    // through here as well.
    if (!mask.isNull())
        filter->setValue(QLatin1String(kCIInputMaskImageKey), QVariant::fromValue(mask));
    const Image out = filter->outputImage();
    filter->setValue(QLatin1String(kCIInputImageKey), QVariant());
    filter->setValue(QLatin1String(kCIInputBackgroundImageKey), QVariant());
    filter->setValue(QLatin1String(kCIInputMaskImageKey), QVariant());
    return out;
}

} // namespace KeyingEffects
