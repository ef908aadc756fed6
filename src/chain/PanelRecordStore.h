#pragma once

#include <QList>
#include <QPointer>

#include <utility>

#include "chain/FilterPanelRecord.h"

class Filter;
class QWidget;

// The records of a window's effect panels, each under a weak reference to its panel view.
// The panels keep them (PanelRecordList); the chain's edits file, drop and read them here.
class PanelRecordStore
{
public:
    using PanelRecords = QList<std::pair<QPointer<QWidget>, FilterPanelRecordRef>>;

    // The records as a list a caller may change or take controls from: every panel's
    // controls are made first.
    virtual PanelRecords &panelRecords() = 0;
    virtual const PanelRecords &panelRecords() const = 0;
    // Files the record of a new panel view, at the end of the records.
    virtual void addPanelRecord(QWidget *panel, const FilterPanelRecordRef &record) = 0;
    // Drops every record of a panel view; all of them.
    virtual void removePanelRecords(const QWidget *panel) = 0;
    virtual void clearPanelRecords() = 0;
    // The record of a panel view (its first, should it have several); null when it has none.
    virtual FilterPanelRecordRef panelRecordForView(const QWidget *view) const = 0;

    // Whether some panel may have its controls still to come; a record given its
    // FilterPanelRecord::makeControls after it was filed is noted here.
    virtual bool controlsMayBeToCome() const = 0;
    virtual void noteControlsToCome() = 0;
    // Makes the controls still to come of every panel holding `effect`.
    virtual void completePanelsOfEffect(const Filter *effect) = 0;
    // While true (a project or set adds its effects), new generic panels make their controls
    // only when first painted or needed.
    virtual bool defersPanelControls() const = 0;
    virtual void setDefersPanelControls(bool defers) = 0;

protected:
    ~PanelRecordStore() = default;
};
