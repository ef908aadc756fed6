#include "panels/PanelBuilders.h"

#include <QHash>

#include "platform/image/FilterRegistry.h"
#include "effects/FilterClassRegistry.h"
#include "model/EffectTraits.h"

namespace PanelBuilders {

namespace {

QHash<QString, Builder> &builders()
{
    static QHash<QString, Builder> table;
    return table;
}

} // namespace

void registerBuilder(const QStringList &names, Builder builder)
{
    for (const QString &name : names) {
        if (builder)
            builders().insert(name, builder);
        else
            builders().remove(name);
    }
}

void unregisterBuilder(const QStringList &names)
{
    for (const QString &name : names)
        builders().remove(name);
}

Builder builderForName(const QString &name)
{
    return builders().value(name);
}

bool buildsRealEffect(const QString &name)
{
    if (builders().contains(name))
        return true;
    // An effect carrying a medium of its own gets it only through its hand-made panel: the
    // generic panel would give it no way to take one.
    if (EffectTraits::ofClass(name).has(EffectTraits::CarriesMedia))
        return false;
    return isRealEffect(name);
}

bool isRealEffect(const QString &name)
{
    return FilterRegistry::isRegistered(name) && !FilterClassRegistry::isPlaceholderName(name);
}

} // namespace PanelBuilders
