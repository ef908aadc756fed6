// The hand-made panels' operations of the front: each builder lives with its panel in
// panels/ and builds on the controller through PanelHost.

#include "app/GLVideoController.h"

#include <QScrollArea>

#include "panels/HandMadePanels.h"
#include "panels/LUTPanel.h"
#include "panels/LookPackPanel.h"
#include "panels/ToneCurvePanel.h"

QScrollArea *GLVideoController::filterColumnScrollView() const
{
    return outlets().scrollView;
}

void GLVideoController::requestUpdatingColorFilterPresentedImage(Filter *effect)
{
    LookPackPanel::requestUpdatingColorFilterPresentedImage(*this, effect);
}
