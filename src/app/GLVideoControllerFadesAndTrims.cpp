// The front of the panels' timing fields (chain/ChainEditorFadesAndTrims.cpp): the fade
// fields, the trim fields and duration label of the media-carrying effects, and the
// effects' row texts.

#include "app/GLVideoController.h"

#include "chain/ChainEditor.h"


void GLVideoController::updateFilterAssetNameForFilter(Filter *filter)
{
    chainEditor().updateFilterAssetNameForFilter(filter);
}
