// The pull interface of the player item's video output: the engine's own source when it
// plays from its own player.

#include "playback/PlaybackEngine.h"

#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerItemVideoOutput.h"

bool PlaybackEngine::outputHasNewPixelBufferForItemTime(const MediaTime &time)
{
    return m_playerOutput && m_playerOutput->hasNewPixelBufferForItemTime(time);
}

PixelBufferRef PlaybackEngine::outputCopyPixelBufferForItemTime(const MediaTime &time)
{
    return m_playerOutput ? m_playerOutput->copyPixelBufferForItemTime(time) : PixelBufferRef();
}

void PlaybackEngine::outputRequestNotificationOfMediaDataChange(double advanceInterval)
{
    if (m_playerOutput)
        m_playerOutput->requestNotificationOfMediaDataChangeWithAdvanceInterval(advanceInterval);
}
