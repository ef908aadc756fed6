// The front of moving, removing and pausing effects panel by panel, and of letting removed
// effects go for good (chain/ChainEditorOrder.cpp).

#include "app/GLVideoController.h"

#include "chain/ChainEditor.h"

void GLVideoController::moveFilterFrom(const QVariantMap &record)
{
    chainEditor().moveFilterFrom(record);
}

void GLVideoController::moveFilterBlock(const QVariantMap &record)
{
    chainEditor().moveFilterBlock(record);
}

void GLVideoController::removeUndoAndObserverForFilter(Filter *filter)
{
    chainEditor().removeUndoAndObserverForFilter(filter);
}

void GLVideoController::releaseRemovedPanel(const PanelRemovalRecord &record)
{
    chainEditor().releaseRemovedPanel(record);
}

