#pragma once

#include <cstdint>
#include <memory>

class Asset;
class AssetTrack;
class MutableAudioMix;
class MutableComposition;
struct TimeRange;

// An effect whose medium plays inside the window's composition (a second video, a music,
// soundtrack or equaliser effect): at every player reload the controller re-times it
// against the composition's start and, after a clip edit, hands it the new composition and
// audio mix, on which it inserts its track again. Main thread only.
//
// Pausing is AudioMixFilter::muteFilter and re-opening a video reader
// VideoReaderFilter::createNewAssetReaderForTime (both of the chain).
class CompositionMediaFilter
{
public:
    virtual ~CompositionMediaFilter() = default;

    // Composition seconds of the player item's start.
    virtual void setCompositionStartTime(double seconds) = 0;
    // Volume of the effect's audio in the mix; −1: not applied yet (the next update applies it).
    virtual void setVolumeMix(double volume) = 0;
    // The composition track carrying the effect's medium; −1: none yet.
    virtual void setTrackID(int32_t trackID) = 0;
    virtual void setCurrentComposition(const std::shared_ptr<MutableComposition> &composition) = 0;
    virtual void setCurrentAudioMix(const std::shared_ptr<MutableAudioMix> &audioMix) = 0;
    // The effect's own medium; null while none is loaded.
    virtual std::shared_ptr<Asset> playerAsset() const = 0;
    virtual void setPlayerAsset(const std::shared_ptr<Asset> &asset) = 0;
    virtual void setAudioTrack(const std::shared_ptr<AssetTrack> &track) = 0;
    // Inserts the medium as a new track of the current composition and adds it to the mix.
    virtual void addTrackToCompositionAndMixAudio() = 0;
    // The time scale of the effect's medium.
    virtual int32_t videoTimeScale() const = 0;
    // Plays `range` of its medium (a clip of the composition it mixes); posts
    // "updatePlayerWithComposition" when the range changed.
    virtual void updatePlayerAssetWithTimeRange(const TimeRange &range) = 0;
};
