/*
 * Keeps panel records in a list and answers look-ups by view from a hash built on demand. Handing
 * out the list for writing first completes the controls still to be made and then drops the hash,
 * since the caller may change the list unseen. The const accessor and addPanelRecord do neither.
 * One flag tells whether controls may still be to come, so that the walks over the records are
 * skipped when it is clear.
 */
#include "panels/PanelRecordList.h"

#include <algorithm>

// The first record filed for a view wins, as it would in a walk from the front. An entry whose
// QPointer no longer gives this view is left from a deleted widget at the same address and is
// replaced.
void PanelRecordList::index(ViewIndex &byView, QWidget *view, const FilterPanelRecordRef &record)
{
    auto found = byView.find(view);
    if (found == byView.end())
        byView.insert(view, {QPointer<QWidget>(view), record});
    else if (found->first.data() != view)
        *found = {QPointer<QWidget>(view), record};
}

const PanelRecordList::ViewIndex &PanelRecordList::viewIndex() const
{
    if (!m_viewIndex) {
        m_viewIndex.emplace();
        m_viewIndex->reserve(m_records.size());
        for (const auto &[panel, record] : m_records) {
            if (panel)
                index(*m_viewIndex, panel.data(), record);
        }
    }
    return *m_viewIndex;
}

PanelRecordList::PanelRecords &PanelRecordList::panelRecords()
{
    if (m_controlsToCome) {
        // Walked on a copy: a panel made binds its controls, which reads the records.
        const PanelRecords records = m_records;
        for (const auto &slot : records) {
            if (slot.second)
                slot.second->completeControls();
        }
        m_controlsToCome = false;
    }
    // Dropped after the walk above, because completing controls can look records up and so build
    // the index again.
    m_viewIndex.reset();
    return m_records;
}

void PanelRecordList::addPanelRecord(QWidget *panel, const FilterPanelRecordRef &record)
{
    m_records.append({QPointer<QWidget>(panel), record});
    if (record && !record->controlsMade())
        m_controlsToCome = true;
    // A record without a panel stays in the list but cannot be looked up. With no index yet there
    // is nothing to update: the next look-up builds it from the whole list.
    if (m_viewIndex && panel)
        index(*m_viewIndex, panel, record);
}

void PanelRecordList::removePanelRecords(const QWidget *panel)
{
    // A QPointer reads as null once its widget is deleted, so a null argument removes the records
    // of all deleted panels.
    m_records.removeIf([panel](const auto &pair) { return pair.first.data() == panel; });
    m_viewIndex.reset();
}

void PanelRecordList::clearPanelRecords()
{
    m_records.clear();
    m_viewIndex.reset();
}

FilterPanelRecordRef PanelRecordList::panelRecordForView(const QWidget *view) const
{
    if (!view)
        return {};
    const ViewIndex &byView = viewIndex();
    const auto found = byView.constFind(view);
    return found != byView.cend() && found->first.data() == view ? found->second : FilterPanelRecordRef();
}

void PanelRecordList::completePanelsOfEffect(const Filter *effect)
{
    if (!m_controlsToCome || !effect)
        return;
    // Worked out afresh during the walk: the flag stays set only if some panel without this effect
    // still has controls to make.
    bool toCome = false;
    const PanelRecords records = m_records;
    for (const auto &slot : records) {
        const FilterPanelRecordRef &panel = slot.second;
        if (!panel || panel->controlsMade())
            continue;
        const bool holds = std::any_of(panel->filters.cbegin(), panel->filters.cend(), [effect](const FilterEntryRef &entry) {
            return entry && entry->filterObject.get() == effect;
        });
        if (holds)
            panel->completeControls();
        else
            toCome = true;
    }
    m_controlsToCome = toCome;
}
