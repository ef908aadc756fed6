// The player reload after composition changes is the PlaybackEngine's
// (PlaybackEngineReload.cpp), and the window's side of it is playback/PlayerReload's: these
// forward to them. The window's assembly answers the reload's questions (PlayerReloadHost).
#include "app/GLVideoController.h"

#include "playback/PlaybackEngine.h"
#include "playback/PlayerReload.h"





QVariantMap GLVideoController::mixReference(Filter *filter, const QVariant &clip)
{
    return PlayerReload::mixReference(filter, clip);
}

