#include "effects/preview/PlaceholderFilter.h"

#include "platform/image/FilterRegistry.h"

PlaceholderFilter::PlaceholderFilter()
{
    declareInputs({FilterInput::image(kCIInputImageKey), FilterInput::image(QStringLiteral("inputOriginalImage"))});
}

PlaceholderFilter::~PlaceholderFilter() = default;

QString PlaceholderFilter::displayNameForClassName(const QString &name)
{
    QString display;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // A capital starts a word when it follows a lower-case letter, or ends a run of
        // capitals before a lower-case one ("RGBShift" → "RGB Shift").
        if (i > 0 && c.isUpper()
            && (name.at(i - 1).isLower() || (i + 1 < name.size() && name.at(i + 1).isLower() && name.at(i - 1).isUpper())))
            display.append(QLatin1Char(' '));
        display.append(c);
    }
    return display;
}

void PlaceholderFilter::registerFilter(const QString &name)
{
    if (name.isEmpty() || FilterRegistry::isRegistered(name))
        return;
    FilterRegistry::registerFilterName(
        name, [] { return std::make_unique<PlaceholderFilter>(); },
        {{kCIAttributeFilterDisplayName, displayNameForClassName(name)},
         {kCIAttributeFilterCategories,
          QStringList{kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage}},
         {kOmbrelPlaceholderAttribute, true}});
}

Image PlaceholderFilter::outputImage() const
{
    return imageForKey(kCIInputImageKey);
}

bool PlaceholderFilter::acceptsUndeclaredKey(const QString &key) const
{
    // Every key but the output's, which names the result rather than a stored value.
    return !key.isEmpty() && key != QLatin1String(kCIOutputImageKey);
}
