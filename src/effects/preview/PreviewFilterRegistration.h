#pragma once

#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterRegistry.h"

// Registers one of the window's own filters under `name` with its display name and the
// colour-adjustment, video and still-image categories, plus `extra` class attributes.
// Registering a name again changes nothing.
inline void registerPreviewFilter(const QString &name, const QString &displayName,
                                  FilterRegistry::Constructor constructor, const QVariantMap &extra = {})
{
    QVariantMap attributes = extra;
    attributes.insert(kCIAttributeFilterDisplayName, displayName);
    attributes.insert(kCIAttributeFilterCategories,
                      QStringList{kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage});
    FilterRegistry::registerFilterName(name, std::move(constructor), attributes);
}

// The custom attributes of a filter that advertises no inputs: its name and display name.
inline QVariantMap previewFilterNameAttributes(const QString &name, const QString &displayName)
{
    return {{kCIAttributeFilterName, name}, {kCIAttributeFilterDisplayName, displayName}};
}
