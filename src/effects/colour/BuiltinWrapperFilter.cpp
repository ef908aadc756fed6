/*
 * Gives wrapper filters their inputs and one way to run another filter by name. A subclass hands
 * its input list to the constructor, reads the values back through value(), row() and input(), and
 * passes them to run(), which returns the other filter's output or a null image.
 */
#include "effects/colour/BuiltinWrapperFilter.h"

#include "effects/colour/ColourEffects.h"

#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

BuiltinWrapperFilter::BuiltinWrapperFilter(const QString &className, const QList<FilterInput> &inputs,
                                           const QStringList &inputKeys)
    : m_inputKeys(inputKeys)
{
    setName(className);
    declareInput(FilterInput::image(kCIInputImageKey));
    declareInputs(inputs);
}

void BuiltinWrapperFilter::registerWrapper(const QString &className, const QString &displayName,
                                           std::function<std::unique_ptr<Filter>()> constructor)
{
    registerColourEffectClass(className, displayName, std::move(constructor));
}

FilterInput BuiltinWrapperFilter::number(const char *key, const char *displayName, double minimum, double maximum,
                                         double value, const char *type)
{
    return colourEffectNumber(key, displayName, minimum, maximum, value, type).identity(value);
}

FilterInput BuiltinWrapperFilter::colour(const char *key, const char *displayName, double r, double g, double b)
{
    return FilterInput::color(QString::fromLatin1(key), QVariant::fromValue(Color(r, g, b, 1)), kCIAttributeTypeOpaqueColor)
        .display(QString::fromUtf8(displayName));
}

Image BuiltinWrapperFilter::run(const QString &name, const QVariantMap &values, const Image &image, bool reset)
{
    auto filter = Filter::filterWithName(name);
    if (!filter || image.isNull())
        return {};
    // Defaults go in first so that the caller's values replace them and not the other way round.
    if (reset)
        filter->setDefaults();
    for (auto it = values.begin(); it != values.end(); ++it)
        filter->setValue(it.key(), it.value());
    // The image is set after the map, so an entry under the same key in `values` gives way to it.
    filter->setValue(kCIInputImageKey, QVariant::fromValue(image));
    const Image out = filter->outputImage();
    filter->setValue(kCIInputImageKey, QVariant());
    return out;
}

QVariant BuiltinWrapperFilter::row(const char *key, double w) const
{
    // A value that can't convert to a Color is read as a default-made Color. The colour's own
    // alpha is dropped for `w`: opaque red with w = 0 gives (1, 0, 0, 0).
    const QVariant v = valueForKey(QString::fromLatin1(key));
    const Color c = v.canConvert<Color>() ? v.value<Color>() : Color();
    return QVariant::fromValue(Vector{c.r, c.g, c.b, w});
}

Image BuiltinWrapperFilter::input() const
{
    return imageForKey(kCIInputImageKey);
}
