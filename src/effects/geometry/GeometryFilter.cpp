/*
 * Declares an effect's inputs, the image first, and builds its attribute dictionary from the two
 * names and the inputs listed in `m_keys`.
 */
#include "effects/geometry/GeometryFilter.h"

#include "platform/image/FilterAttributes.h"

GeometryFilter::GeometryFilter(const QString &name, const QString &displayName, const QStringList &keys,
                               const QList<FilterInput> &inputs)
    : m_displayName(displayName), m_keys(keys)
{
    setName(name);
    declareInput(FilterInput::image(kCIInputImageKey));
    for (const FilterInput &in : inputs)
        declareInput(in);
}

QVariantMap GeometryFilter::customAttributes() const
{
    QVariantMap attributes{{kCIAttributeFilterName, name()}, {kCIAttributeFilterDisplayName, m_displayName}};
    // A key without a declared input is skipped, and a declared input missing from the list stays
    // out of the dictionary.
    for (const QString &key : m_keys)
        if (const FilterInput *in = declaredInput(key))
            attributes.insert(key, in->attributes());
    return attributes;
}
