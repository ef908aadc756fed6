#pragma once

#include <QPointer>
#include <QString>

#include "model/FilterEntry.h"
#include "platform/image/Filter.h"

// One change of an effect chain, as the chain tells its observers once the change is whole
// (see EffectChain::observe).
struct ChainChange
{
    enum class Kind {
        // An input of one effect (`key`); an empty key: several of its inputs at once (a
        // parameter set, a preset).
        Parameter,
        // The chain's entries: one or more added, removed, reordered or paused (`entries`).
        Entries,
        // An effect's time range in the composition.
        TimeRange,
        // An effect's fade-in and fade-out.
        Fades,
        // The keyframes of an effect (`effect` null: of several effects, or all of them).
        KeyFrames,
    };
    enum class EntriesChange { Added, Removed, Reordered, Paused };

    Kind kind = Kind::Parameter;
    EntriesChange entries = EntriesChange::Added;
    // The entry concerned; null when the change concerns several entries or an effect that
    // has no entry in the chain.
    FilterEntryRef entry;
    // The effect concerned (the entry's effect); null when the change concerns several.
    QPointer<Filter> effect;
    QString key;

    bool concerns(const Filter *filter, const QString &inputKey) const
    {
        return kind == Kind::Parameter && effect.data() == filter && (key.isEmpty() || key == inputKey);
    }
};
