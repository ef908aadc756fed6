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

FilterView *GLVideoController::prepareViewForCCColorFiltersPopUpWithName(const QString &name)
{
    return LookPackPanel::prepareViewForCCColorFiltersPopUpWithName(*this, name);
}

void GLVideoController::requestUpdatingColorFilterPresentedImage(Filter *effect)
{
    LookPackPanel::requestUpdatingColorFilterPresentedImage(*this, effect);
}

FilterView *GLVideoController::prepareViewForLUTFilter()
{
    return LUTPanel::prepareViewForLUTFilter(*this);
}

FilterView *GLVideoController::prepareViewForDepthOfFieldFilter()
{
    return PointCentredPanels::prepareViewForDepthOfFieldFilter(*this);
}

FilterView *GLVideoController::prepareViewForZoomBlurFilter()
{
    return PointCentredPanels::prepareViewForZoomBlurFilter(*this);
}

FilterView *GLVideoController::prepareViewForAffineTransformFilter()
{
    return PointCentredPanels::prepareViewForAffineTransformFilter(*this);
}

FilterView *GLVideoController::prepareViewForAnimatedPositionFilter(const QString &name)
{
    return PointCentredPanels::prepareViewForAnimatedPositionFilter(*this, name);
}

FilterView *GLVideoController::prepareViewForDistortionFilter()
{
    return PointCentredPanels::prepareViewForDistortionFilter(*this);
}

FilterView *GLVideoController::prepareViewForToneCurveFilter()
{
    return ToneCurvePanel::prepareViewForToneCurveFilter(*this);
}

FilterView *GLVideoController::prepareViewForToneCurveChannelRed()
{
    return ToneCurvePanel::prepareViewForToneCurveChannelRed(*this);
}

FilterView *GLVideoController::prepareViewForToneCurveChannelGreen()
{
    return ToneCurvePanel::prepareViewForToneCurveChannelGreen(*this);
}

FilterView *GLVideoController::prepareViewForToneCurveChannelBlue()
{
    return ToneCurvePanel::prepareViewForToneCurveChannelBlue(*this);
}
