/*
 * Holds one process-wide table of traits by class name, guarded by a single mutex, and answers
 * lookups by exact name or merged over the superclass chain. Lookups return copies, so no
 * reference into the table outlives the lock. A class without an entry yields default traits.
 */
#include "model/EffectTraits.h"

#include <QHash>

#include <mutex>

#include "model/FilterClass.h"
#include "platform/image/Filter.h"

namespace effecttraits {

// Registration order is kept for classesWith, which lists the classes as they were
// catalogued.
struct Registry
{
    std::mutex mutex;
    QHash<QString, EffectTraits> byClass;
    QStringList order;
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace effecttraits

void EffectTraits::registerClass(const QString &className, EffectTraits traits)
{
    if (className.isEmpty())
        return;
    effecttraits::Registry &r = effecttraits::registry();
    std::lock_guard lock(r.mutex);
    // Registering again replaces the traits but keeps the class's first place in the order, so
    // classesWith doesn't list it twice.
    if (!r.byClass.contains(className))
        r.order.append(className);
    r.byClass.insert(className, traits);
}

EffectTraits EffectTraits::ofExactClass(const QString &className)
{
    effecttraits::Registry &r = effecttraits::registry();
    std::lock_guard lock(r.mutex);
    return r.byClass.value(className);
}

EffectTraits EffectTraits::ofClass(const QString &className)
{
    // Fetched before this mutex is taken, because the call locks FilterClass's own mutex; the two
    // are not held together.
    const QStringList hierarchy = FilterClass::classHierarchy(className);
    effecttraits::Registry &r = effecttraits::registry();
    std::lock_guard lock(r.mutex);
    EffectTraits combined;
    for (const QString &name : hierarchy) {
        const auto it = r.byClass.constFind(name);
        if (it == r.byClass.constEnd())
            continue;
        combined.traits |= it->traits;
        // The default counts as unset, so a subclass can't bring AsDeclared back over a Reversed
        // superclass.
        if (combined.inputOrder == InputOrder::AsDeclared)
            combined.inputOrder = it->inputOrder;
        if (combined.wellPicture == WellPicture::None)
            combined.wellPicture = it->wellPicture;
        combined.exportSteps |= it->exportSteps;
        if (combined.family == Family::Other)
            combined.family = it->family;
    }
    return combined;
}

EffectTraits EffectTraits::of(const Filter *filter)
{
    return filter ? ofClass(filter->name()) : EffectTraits();
}

QStringList EffectTraits::classesWith(Trait trait)
{
    effecttraits::Registry &r = effecttraits::registry();
    std::lock_guard lock(r.mutex);
    QStringList classes;
    for (const QString &name : r.order) {
        if (r.byClass.value(name).has(trait))
            classes.append(name);
    }
    return classes;
}
