// The steps of other subsystems that the preview calls, in the form they take until those
// subsystems land: tracking refuses every frame (the pull then keeps it), the on-video
// rectangles and the parade scope are left as they are.
#include "app/GLVideoController.h"

bool GLVideoController::processTrackingPixelBuffer(const PixelBufferRef &, const MediaTime &)
{
    return false;
}

void GLVideoController::updateCompositingRectForFilter(Filter *) {}

void GLVideoController::updateCompositingFilterRectsForTimeChangingFilters(const QList<Filter *> &) {}

void GLVideoController::updateCompositingFilterRectsForTimeChanging() {}

void GLVideoController::updateRGBParadeWithPixelBuffer(const PixelBufferRef &) {}
