#pragma once

#include <QPointer>
#include <QVariantMap>

#include "model/FilterEntry.h"

class EffectChain;
class Filter;
struct ChainChange;

// Finding effects and their entries in a window's chain store.
namespace ChainLookup {

// The first entry whose effect is `filter`; null when there is none.
FilterEntryRef entryOf(const ObjectValues &store, const Filter *filter);
// The chain index of that entry; -1 when there is none.
qsizetype indexOf(const ObjectValues &store, const Filter *filter);
// The effect of the entry at `index`; null outside the chain.
Filter *effectAt(const ObjectValues &store, qsizetype index);
// The effect a filter-times row or a rectangle entry refers to ("viewFilterRef" or
// "objectRef", held as QPointer<Filter> or as a QObject pointer); null when it has gone.
Filter *filterOfRow(const QVariantMap &row, const QString &key = QStringLiteral("viewFilterRef"));

// The effects `change` added to `chain`: its effect, or every effect of the chain when it
// names none (several were added at once); empty for any other change.
QList<Filter *> addedEffects(const EffectChain &chain, const ChainChange &change);

} // namespace ChainLookup
