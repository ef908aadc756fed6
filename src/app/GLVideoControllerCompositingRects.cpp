// The front of the placed effects' compositing rectangles
// (chain/ChainEditorCompositingRects.cpp).

#include "app/GLVideoController.h"

#include "chain/ChainEditor.h"

void GLVideoController::updateCompositingRectForFilter(Filter *filter, const MediaTime &start, const MediaTime &end)
{
    chainEditor().updateCompositingRectForFilter(filter, start, end);
}

void GLVideoController::updateCompositingRectForAllFilters()
{
    chainEditor().updateCompositingRectForAllFilters();
}
