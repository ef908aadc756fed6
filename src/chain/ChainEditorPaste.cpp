// The chain's editor, paste: an effect from the window's filter clipboard. The copied set is
// read back strictly, its effects are added at the end of the chain and the set is applied
// to them.

#include "chain/ChainEditor.h"
#include "platform/foundation/NotificationCenter.h"

#include <QDebug>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "model/PlaybackClock.h"
#include "model/EffectChain.h"
#include "model/ParameterSet.h"
#include "platform/foundation/KeyedUnarchiver.h"

// Moves parameter sets between the chain and the effect clipboard or a preset. Pasting and
// applying a preset follow one path: the names are checked, a running player is paused, the
// effects are added, and updateValuesFromPreset gives them their stored values. The static buffer
// flag stays raised while the chain is being changed.
void ChainEditor::copyFilterFromMenu(qsizetype row)
{
    copyFilterAtIndex(row, true, false);
    // Every other window takes this window's effect clipboard.
    NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("synchronizePasteboardFilter"), &m_owner);
}

void ChainEditor::pasteFilter()
{
    const QVariantList *pasteboard = filterPasteboard();
    if (!pasteboard || pasteboard->isEmpty())
        return;
    const QVariantMap entry = pasteboard->first().toMap();
    const QVariant data = entry.value(QStringLiteral("filterPasteboardData"));
    if (data.typeId() != QMetaType::QByteArray)
        return;
    const std::optional<QVariantMap> set =
        ParameterSet::checkedSet(KeyedUnarchiver::unarchiveObjectWithData(data.toByteArray()));
    if (!set) {
        qWarning() << "The copied effect cannot be read; nothing is pasted.";
        return;
    }
    const QStringList names = set->value(ParameterSet::presetFilters).toStringList();
    // The checks come before the player is paused or the chain touched, so a refused paste leaves
    // both as they were.
    if (names.isEmpty() || !admitsEffects(names))
        return;
    if (m_clock.playerRate() != 0.0)
        m_clock.pausePlayer();
    m_chain.setIgnoreUpdateStaticBuffer(true);
    // Holds a chain index for each set index, with -1 where no effect came, so one failed effect
    // does not shift the values of those after it.
    const QList<qsizetype> entries = addFiltersForPresetNames(names);
    updateValuesFromPreset(*set, QUrl(), entries);
    m_chain.setIgnoreUpdateStaticBuffer(false);
}

int ChainEditor::removeAllFilterPanels()
{
    // Removing a panel changes the records, so the views are collected first; a QPointer turns
    // null if its view is deleted meanwhile.
    QList<QPointer<QWidget>> views;
    for (const auto &[view, panel] : records()) {
        if (view && panel)
            views.append(view);
    }
    int removed = 0;
    for (const QPointer<QWidget> &view : std::as_const(views)) {
        if (!view)
            continue; // went with an earlier panel
        removeFilterFrom(view.data());
        ++removed;
    }
    return removed;
}

QVariantMap ChainEditor::chainParameterSet()
{
    QVariantMap set;
    const qsizetype count = m_chain.objectValues().allFilters ? m_chain.objectValues().allFilters->size() : 0;
    for (qsizetype i = 0; i < count; ++i)
        copyFilterParametersAtIndex(i, set, 0);
    return set;
}

bool ChainEditor::applyPresetSet(const QVariantMap &set, const QUrl &presetURL, bool append)
{
    const QStringList names = set.value(ParameterSet::presetFilters).toStringList();
    if (names.isEmpty() || !admitsEffects(names, !append))
        return false;
    if (m_clock.playerRate() != 0.0)
        m_clock.pausePlayer();
    m_chain.setIgnoreUpdateStaticBuffer(true);
    // The old panels go only after the new names are admitted, so a refused preset does not cost
    // the user the present chain.
    if (!append)
        removeAllFilterPanels();
    const QList<qsizetype> entries = addFiltersForPresetNames(names);
    updateValuesFromPreset(set, presetURL, entries);
    m_chain.setIgnoreUpdateStaticBuffer(false);
    return true;
}
