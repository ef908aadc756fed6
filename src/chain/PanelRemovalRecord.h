#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "chain/FilterPanelRecord.h"


// A removed panel as the undo of its removal puts it back: its record (effects, controls
// and the panels that were above it), the places its entries had in the chain and the
// panel view itself.
//
// While the panel is out of the column the record owns it. A record that is dropped
// without the panel coming back (the undo step is discarded) deletes the panel and lets
// the chain's editor that removed it release the effects that did not return to the chain.
struct PanelRemovalRecord
{
    PanelRemovalRecord() = default;
    PanelRemovalRecord(const PanelRemovalRecord &) = delete;
    PanelRemovalRecord &operator=(const PanelRemovalRecord &) = delete;
    ~PanelRemovalRecord();

    FilterPanelRecordRef undoDictionary;
    // Positions of the panel's entries in the chain before the removal, ascending.
    QList<qsizetype> undoIndexes;
    QPointer<QWidget> undoView;
    // Run when the record is dropped (set by the editor; does nothing once the editor is
    // gone).
    std::function<void(const PanelRemovalRecord &)> release;
};

using PanelRemovalRecordRef = std::shared_ptr<PanelRemovalRecord>;
