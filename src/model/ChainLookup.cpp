/*
 * Finds effects and their entries by walking the store's list from the front, without an index.
 * The optional list and single entries may both be missing, and the look-ups then answer -1 or
 * null.
 */
#include "model/ChainLookup.h"

#include "model/ChainChange.h"
#include "model/EffectChain.h"

#include "platform/image/Filter.h"

namespace ChainLookup {

qsizetype indexOf(const ObjectValues &store, const Filter *filter)
{
    if (!filter || !store.allFilters)
        return -1;
    const QList<FilterEntryRef> &entries = *store.allFilters;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i) && entries.at(i)->filterObject.get() == filter)
            return i;
    }
    return -1;
}

FilterEntryRef entryOf(const ObjectValues &store, const Filter *filter)
{
    const qsizetype i = indexOf(store, filter);
    // An index of 0 or more means the scan ran, so allFilters holds a list here.
    return i < 0 ? FilterEntryRef() : store.allFilters->at(i);
}

Filter *effectAt(const ObjectValues &store, qsizetype index)
{
    if (!store.allFilters || index < 0 || index >= store.allFilters->size() || !store.allFilters->at(index))
        return nullptr;
    return store.allFilters->at(index)->filterObject.get();
}

Filter *filterOfRow(const QVariantMap &row, const QString &key)
{
    const QVariant ref = row.value(key);
    // The stored type must match exactly. A missing key gives an invalid variant, which passes
    // neither test and ends as null.
    if (ref.metaType() == QMetaType::fromType<QPointer<Filter>>())
        return ref.value<QPointer<Filter>>().data();
    if (ref.metaType() != QMetaType::fromType<QObject *>())
        return nullptr;
    return qobject_cast<Filter *>(ref.value<QObject *>());
}

QList<Filter *> addedEffects(const EffectChain &chain, const ChainChange &change)
{
    QList<Filter *> effects;
    if (change.kind != ChainChange::Kind::Entries || change.entries != ChainChange::EntriesChange::Added)
        return effects;
    if (change.effect) {
        effects.append(change.effect.data());
        return effects;
    }
    // An effect that two entries share is listed twice; entries without an effect are left out.
    for (const FilterEntryRef &entry : chain.entries())
        if (entry && entry->filterObject)
            effects.append(entry->filterObject.get());
    return effects;
}

} // namespace ChainLookup
