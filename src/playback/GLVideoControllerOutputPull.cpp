// The frame loop's access to the player item's video output.
#include "app/GLVideoController.h"

#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerItemVideoOutput.h"

// Without an output this reads as no new frame, so the frame loop's tick ends there.
bool GLVideoController::outputHasNewPixelBufferForItemTime(const MediaTime &time)
{
    return playerOutput && playerOutput->hasNewPixelBufferForItemTime(time);
}

// The result is null without an output; callers test it.
PixelBufferRef GLVideoController::outputCopyPixelBufferForItemTime(const MediaTime &time)
{
    return playerOutput ? playerOutput->copyPixelBufferForItemTime(time) : PixelBufferRef();
}

// A request made without an output is dropped here, not stored.
void GLVideoController::outputRequestNotificationOfMediaDataChange(double advanceInterval)
{
    if (playerOutput)
        playerOutput->requestNotificationOfMediaDataChangeWithAdvanceInterval(advanceInterval);
}
