// The front of moving, removing and pausing effects panel by panel, and of letting removed
// effects go for good (chain/ChainEditorOrder.cpp).

#include "app/GLVideoController.h"

#include "chain/ChainEditor.h"

void GLVideoController::releaseRemovedPanel(const PanelRemovalRecord &record)
{
    chainEditor().releaseRemovedPanel(record);
}
