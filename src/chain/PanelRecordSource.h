#pragma once

#include "chain/FilterPanelRecord.h"

class QWidget;

// Where the chain's panel-control edits find the record of a panel view: the window's
// controller keeps the records, the edits only read them.
class PanelRecordSource
{
public:
    // The record of a panel view; null when it has none.
    virtual FilterPanelRecordRef panelRecordForView(const QWidget *view) const = 0;

protected:
    ~PanelRecordSource() = default;
};
