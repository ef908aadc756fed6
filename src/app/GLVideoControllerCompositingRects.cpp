// The front of the placed effects' compositing rectangles
// (chain/ChainEditorCompositingRects.cpp).

#include "app/GLVideoController.h"

#include "chain/ChainEditor.h"

void GLVideoController::updateCompositingRectForAllFilters()
{
    chainEditor().updateCompositingRectForAllFilters();
}
