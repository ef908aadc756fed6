// The player reload after composition changes is the PlaybackEngine's
// (PlaybackEngineReload.cpp), and the window's side of it is playback/PlayerReload's: these
// forward to them. The window's assembly answers the reload's questions (PlayerReloadHost).
#include "app/GLVideoController.h"

#include "playback/PlaybackEngine.h"
#include "playback/PlayerReload.h"


std::optional<QColor> GLVideoController::customBackgroundColor() const { return m_assembly->reload().customBackgroundColor(); }

void GLVideoController::updateAnimationFilterParametersWithStartTime(double startTime, Filter *filter,
                                                                     bool modifiedComposition)
{
    m_assembly->reload().updateAnimationFilterParametersWithStartTime(startTime, filter, modifiedComposition);
}

void GLVideoController::updateTimeForCurrentCompositionStartTime(double startTime, double currentTime)
{
    m_assembly->reload().updateTimeForCurrentCompositionStartTime(startTime, currentTime);
}

QVariantMap GLVideoController::mixReference(Filter *filter, const QVariant &clip)
{
    return PlayerReload::mixReference(filter, clip);
}

void GLVideoController::updateVideoMixTimeRange() { m_assembly->reload().updateVideoMixTimeRange(); }
