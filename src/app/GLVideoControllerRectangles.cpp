// The front of the placed effects' rectangles on the video view
// (chain/ChainEditorCompositingRects.cpp).

#include "app/GLVideoController.h"

#include "chain/ChainEditor.h"

VideoRectangleView *GLVideoController::videoRectangleView() const
{
    return chainEditor().videoRectangleView();
}

void GLVideoController::updateCompositingFilterRectsForTimeChanging()
{
    chainEditor().updateCompositingFilterRectsForTimeChanging();
}

void GLVideoController::updateCompositingFilterRectsForTimeChangingFilters(const QList<Filter *> &filters)
{
    chainEditor().updateCompositingFilterRectsForTimeChangingFilters(filters);
}

void GLVideoController::updateCompositingRectMoveForAllFilters()
{
    chainEditor().updateCompositingRectMoveForAllFilters();
}

void GLVideoController::updateCompositingRectForUndoFilter(Filter *filter, QWidget *panel)
{
    chainEditor().updateCompositingRectForUndoFilter(filter, panel);
}

void GLVideoController::updateCompositingRectForRemoveFilter(Filter *filter)
{
    chainEditor().updateCompositingRectForRemoveFilter(filter);
}

void GLVideoController::updateCompositingRectForFilter(Filter *filter, QAbstractButton *pauseButton)
{
    chainEditor().updateCompositingRectForFilter(filter, pauseButton);
}

void GLVideoController::updateCompositingRectForFilter(Filter *filter)
{
    chainEditor().updateCompositingRectForFilter(filter);
}

void GLVideoController::updateCompositingRectForView(QObject *view)
{
    chainEditor().updateCompositingRectForView(view);
}
