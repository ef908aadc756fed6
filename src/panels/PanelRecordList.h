#pragma once

#include <QHash>

#include <optional>

#include "chain/PanelRecordStore.h"

// The window's panel records, in the order they were filed, with an index of the records by
// view built at the first look-up after the list was changed from outside and kept up to
// date by the additions made here: a walk of the records for each panel built made a
// project of many effects quadratic to open. Main thread only.
class PanelRecordList final : public PanelRecordStore
{
public:
    PanelRecords &panelRecords() override;
    const PanelRecords &panelRecords() const override { return m_records; }
    void addPanelRecord(QWidget *panel, const FilterPanelRecordRef &record) override;
    void removePanelRecords(const QWidget *panel) override;
    void clearPanelRecords() override;
    FilterPanelRecordRef panelRecordForView(const QWidget *view) const override;

    bool controlsMayBeToCome() const override { return m_controlsToCome; }
    void noteControlsToCome() override { m_controlsToCome = true; }
    void completePanelsOfEffect(const Filter *effect) override;
    bool defersPanelControls() const override { return m_defersControls; }
    void setDefersPanelControls(bool defers) override { m_defersControls = defers; }

private:
    // The view is kept beside its record: a view deleted since leaves its address behind,
    // which a new view may take.
    using ViewIndex = QHash<const QWidget *, std::pair<QPointer<QWidget>, FilterPanelRecordRef>>;
    static void index(ViewIndex &byView, QWidget *view, const FilterPanelRecordRef &record);
    const ViewIndex &viewIndex() const;

    PanelRecords m_records;
    mutable std::optional<ViewIndex> m_viewIndex;
    bool m_controlsToCome = false;
    bool m_defersControls = false;
};
