#include "chain/PanelRemovalRecord.h"


PanelRemovalRecord::~PanelRemovalRecord()
{
    if (release)
        release(*this);
    // Back in a column the panel belongs to it; out of one, to nobody but this record. The
    // record goes while the undo stack is being changed, which must not hear of the panel's
    // end before it is done: later.
    if (undoView && !undoView->parent())
        undoView->deleteLater();
}
