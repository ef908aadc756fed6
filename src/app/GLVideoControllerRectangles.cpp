// The front of the placed effects' rectangles on the video view
// (chain/ChainEditorCompositingRects.cpp).

#include "app/GLVideoController.h"

#include "chain/ChainEditor.h"


void GLVideoController::updateCompositingRectForView(QObject *view)
{
    chainEditor().updateCompositingRectForView(view);
}
