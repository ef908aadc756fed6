#pragma once

#include <QVariantList>

#include <cstdint>
#include <memory>

class MutableAudioMix;
class MutableComposition;
class MutableVideoComposition;

// The composition the playback plays and its tracks: a player set-up starts it, each
// build of the composition replaces it (the window hands over the build's result) and the
// playback adopts it whole (PlaybackEngine::adoptPlayedComposition).
struct PlayedComposition
{
    // The medium as the player's asset, and the composition played with its audio mix and
    // video composition.
    std::shared_ptr<MutableComposition> playerAsset;
    std::shared_ptr<MutableComposition> composition;
    std::shared_ptr<MutableAudioMix> audioMix;
    std::shared_ptr<MutableVideoComposition> videoComposition;
    // One entry per composition audio track: {"audioMixParameters" (the input parameters,
    // as std::shared_ptr<MutableAudioMixInputParameters>), "sampleRate", "trackIsTransition"}.
    QVariantList audioTrackIDs;
    // The build's context ranges, and the clips the user silenced.
    QVariantList contextTimeRanges, contextMuteTracks;
    // The main tracks, and the transition tracks (-1: none).
    int32_t videoTrackID = 0, transitionVideoTrackID = 0;
    int32_t audioTrackID = 0, transitionAudioTrackID = 0;
    // A track of the build is wide colour.
    bool atLeastOneTrackWideColor = false;
};
