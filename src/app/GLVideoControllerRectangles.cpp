// The front of the placed effects' rectangles on the video view
// (chain/ChainEditorCompositingRects.cpp).

#include "app/GLVideoController.h"

#include "chain/ChainEditor.h"

VideoRectangleView *GLVideoController::videoRectangleView() const
{
    return chainEditor().videoRectangleView();
}

void GLVideoController::updateCompositingRectForView(QObject *view)
{
    chainEditor().updateCompositingRectForView(view);
}
