// The steps of other subsystems that the preview calls, in the form they take until those
// subsystems land: tracking refuses every frame (the pull then keeps it). The on-video
// rectangles are the chain's (chain/), the parade scope is fed with the split preview.
#include "app/GLVideoController.h"

bool GLVideoController::processTrackingPixelBuffer(const PixelBufferRef &, const MediaTime &)
{
    return false;
}
