// The clip strip's front: its mode button and its overlay as the rebuild moves its handles.
#include "app/GLVideoController.h"

#include "composition/VideoCompositionController.h"
#include "composition/VideoCompositionForegroundLayer.h"

#include <QAbstractButton>

SelectionHandleLayer *GLVideoController::clipStripOverlay() const
{
    return outlets().videoCompositionController ? outlets().videoCompositionController->foregroundLayer() : nullptr;
}

