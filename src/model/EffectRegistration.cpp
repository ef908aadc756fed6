/*
 * Passes an effect's constructor to the filter registry with its display name and a fixed set of
 * categories, so effects registered through here differ only in name, display name and
 * constructor.
 */
#include "model/EffectRegistration.h"

#include <QStringList>

#include "platform/image/Filter.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/FilterRegistry.h"

void registerEffectClass(const QString &name, const QString &displayName,
                         std::function<std::unique_ptr<Filter>()> constructor)
{
    FilterRegistry::registerFilterName(
        name, std::move(constructor),
        {{kCIAttributeFilterDisplayName, displayName},
         {kCIAttributeFilterCategories,
          QStringList{kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage}}});
}
