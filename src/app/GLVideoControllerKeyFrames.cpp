// The front of the chain's keyframes (chain/ChainEditorKeyFrames.cpp), and the player's time
// a capture is keyed to.

#include "app/GLVideoController.h"

#include "chain/ChainEditor.h"
#include "platform/media/Player.h"
#include "playback/PlaybackEngine.h"

MediaTime GLVideoController::keyFrameCurrentTime() const
{
    // The player's own time, exactly: a keyframe taken on a frame must be current on it.
    if (playback().playerRef())
        return playback().playerRef()->currentTime();
    return MediaTime::makeWithSeconds(playback().playerCurrentTime(),
                                      playback().videoTimeScale() > 0 ? playback().videoTimeScale() : 600);
}

