// The front of the drawing effects' shared bitmap context
// (chain/ChainEditorDrawingContext.cpp).

#include "app/GLVideoController.h"

#include "chain/ChainEditor.h"

void GLVideoController::createCGLayerWithSize(double width, double height)
{
    chainEditor().createCGLayerWithSize(width, height);
}

void GLVideoController::updateCGLayerForAllFilters()
{
    chainEditor().updateCGLayerForAllFilters();
}

void GLVideoController::releaseCGLayer()
{
    chainEditor().releaseCGLayer();
}
