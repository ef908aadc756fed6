// The frame loop's access to the player item's video output: the PlaybackEngine's
// (PlaybackEngineOutput.cpp), and these forward to it.
#include "app/GLVideoController.h"

#include "playback/PlaybackEngine.h"

bool GLVideoController::outputHasNewPixelBufferForItemTime(const MediaTime &time)
{
    return m_playback->outputHasNewPixelBufferForItemTime(time);
}

PixelBufferRef GLVideoController::outputCopyPixelBufferForItemTime(const MediaTime &time)
{
    return m_playback->outputCopyPixelBufferForItemTime(time);
}

void GLVideoController::outputRequestNotificationOfMediaDataChange(double advanceInterval)
{
    m_playback->outputRequestNotificationOfMediaDataChange(advanceInterval);
}
