/*
 * Keeps an effect's declared inputs apart from what its panel shows: the key list and the
 * attribute dictionary both skip the same unlisted keys, so they describe the same inputs.
 */
#include "effects/stylize/StylizeFilter.h"

#include "platform/image/FilterAttributes.h"

StylizeFilter::StylizeFilter(const QString &className, const QString &displayName)
    : m_displayName(displayName), m_unlisted{QString::fromLatin1(kCIInputImageKey)}
{
    setName(className);
    declareInput(FilterInput::image(kCIInputImageKey));
}

void StylizeFilter::declareUnlisted(const FilterInput &input)
{
    declareInput(input);
    m_unlisted.append(input.key);
}

QStringList StylizeFilter::inputKeys() const
{
    QStringList keys;
    for (const FilterInput &in : declaredInputs())
        if (!m_unlisted.contains(in.key))
            keys.append(in.key);
    return keys;
}

QVariantMap StylizeFilter::customAttributes() const
{
    QVariantMap attributes;
    for (const FilterInput &in : declaredInputs())
        if (!m_unlisted.contains(in.key))
            attributes.insert(in.key, in.attributes());
    // Inserted after the inputs, so these two entries win over an input declared under the same
    // key.
    attributes.insert(kCIAttributeFilterName, name());
    attributes.insert(kCIAttributeFilterDisplayName, m_displayName);
    return attributes;
}
