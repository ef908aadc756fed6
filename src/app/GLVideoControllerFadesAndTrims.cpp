// The front of the panels' timing fields (chain/ChainEditorFadesAndTrims.cpp): the fade
// fields, the trim fields and duration label of the media-carrying effects, and the
// effects' row texts.

#include "app/GLVideoController.h"

#include "chain/ChainEditor.h"

void GLVideoController::resetFilterTimeLabel(Filter *filter)
{
    chainEditor().resetFilterTimeLabel(filter);
}

void GLVideoController::updateFilterTimeLabel(Filter *filter)
{
    chainEditor().updateFilterTimeLabel(filter);
}

void GLVideoController::updateFilterTimeLabelWithNewTime(Filter *filter)
{
    chainEditor().updateFilterTimeLabelWithNewTime(filter);
}

void GLVideoController::observeFilterTimeLabelsForFilter(Filter *filter)
{
    chainEditor().observeFilterTimeLabelsForFilter(filter);
}

void GLVideoController::updateFilterTransitionsForFilter(Filter *filter, const QVariantList &parameters)
{
    chainEditor().updateFilterTransitionsForFilter(filter, parameters);
}

void GLVideoController::updateFilterAssetNameForFilter(Filter *filter)
{
    chainEditor().updateFilterAssetNameForFilter(filter);
}
