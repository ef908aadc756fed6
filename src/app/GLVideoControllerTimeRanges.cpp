// The seconds of the composition being played that the chain's time ranges
// (chain/ChainEditorTimeRanges.cpp) are fractions of.

#include "app/GLVideoController.h"

#include "chain/ChainEditor.h"
#include "platform/media/MutableComposition.h"
#include "playback/PlaybackEngine.h"

double GLVideoController::filterTimeDuration() const
{
    if (!playback().playerAssetRef())
        return 0.0;
    const MediaTime d = playback().playerAssetRef()->duration();
    return d.isNumeric() ? d.seconds() : 0.0;
}


