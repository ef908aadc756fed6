// The frame loop's access to the player item's video output.
#include "app/GLVideoController.h"

#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerItemVideoOutput.h"
#include "playback/PlaybackEngine.h"

bool GLVideoController::outputHasNewPixelBufferForItemTime(const MediaTime &time)
{
    return playback().playerOutput && playback().playerOutput->hasNewPixelBufferForItemTime(time);
}

PixelBufferRef GLVideoController::outputCopyPixelBufferForItemTime(const MediaTime &time)
{
    return playback().playerOutput ? playback().playerOutput->copyPixelBufferForItemTime(time) : PixelBufferRef();
}

void GLVideoController::outputRequestNotificationOfMediaDataChange(double advanceInterval)
{
    if (playback().playerOutput)
        playback().playerOutput->requestNotificationOfMediaDataChangeWithAdvanceInterval(advanceInterval);
}
