// The clip strip's front: its mode button and its overlay as the rebuild moves its handles.
#include "app/GLVideoController.h"

#include "composition/VideoCompositionController.h"
#include "composition/VideoCompositionForegroundLayer.h"

#include <QAbstractButton>

SelectionHandleLayer *GLVideoController::clipStripOverlay() const
{
    return outlets().videoCompositionController ? outlets().videoCompositionController->foregroundLayer() : nullptr;
}

void GLVideoController::changeCompositionScrollViewCutAndSplitFrom(QAbstractButton *sender)
{
    if (!sender)
        return;
    const bool arrange = sender->isChecked();
    sender->setText(arrange ? tr("Cut/Split") : tr("Arrange"));
    const bool cutsWork = outlets().videoCompositionController && outlets().videoCompositionController->canCutAndSplitClips();
    for (QAbstractButton *button : {outlets().cutIconButton, outlets().splitIconButton}) {
        if (button)
            button->setEnabled(!arrange && cutsWork);
    }
    if (outlets().videoCompositionController && outlets().videoCompositionController->imageBrowserView())
        outlets().videoCompositionController->imageBrowserView()->browserViewHandleMouse = arrange;
}
