// The three region toggles of a document window, forwarded to the window-side class that
// moves the views.

#include "app/GLVideoController.h"
#include "app/WindowAnimations.h"

void GLVideoController::animateRightViewsFrom(ColoredButton *sender)
{
    WindowAnimations(*this).animateRightViewsFrom(sender);
}

void GLVideoController::animateBottomViewsFrom(ColoredButton *sender)
{
    WindowAnimations(*this).animateBottomViewsFrom(sender);
}

void GLVideoController::animateLibraryFrom(ColoredButton *sender)
{
    WindowAnimations(*this).animateLibraryFrom(sender);
}
