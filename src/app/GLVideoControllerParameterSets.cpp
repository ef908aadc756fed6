// The front of the chain's editor (chain/ChainEditor): the panel records and the parameter
// sets.

#include "app/GLVideoController.h"

#include "chain/ChainEditor.h"



std::shared_ptr<FilterPanelRecord> GLVideoController::panelRecordForView(const QWidget *view) const
{
    return chainEditor().panelRecordForView(view);
}




