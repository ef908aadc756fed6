#pragma once

#include "model/capabilities/AnimationTimeFilter.h"
#include "model/capabilities/AudioMixFilter.h"
#include "model/capabilities/CompositionMediaFilter.h"
#include "model/capabilities/CurrentTimeFilter.h"
#include "model/capabilities/ParameterSnapshotFilter.h"
#include "platform/image/Filter.h"
#include "platform/media/MediaTime.h"

#include <memory>
#include <vector>

class AudioMixInputParameters;
class MutableAudioMix;
class MutableComposition;
class MutableCompositionTrack;
class Player;

// The frame of the effects that play the document's own soundtrack once more, processed,
// over their time range ("Soundtrack Filter", "Audio Equalizer"): a second copy of the first
// audio track of the window's asset laid into the current composition over the effect's
// range, lined up in time with the clips' sound it replaces (the source time is the document
// time the copy covers), its audio-mix parameters appended to the mix, and a processing tap
// of the effect's own on them. The picture passes through unchanged.
//
// The clips' own sound is silenced over an active effect's range by the window (its player
// taps), not here. The window gives the effect its context and its asset at panel set-up and
// at every reload; without an audio track in the asset the effect does nothing. Main thread
// only; the taps run on the render threads and read only their contexts.
class SoundtrackEffect : public Filter,
                         public AudioMixFilter,
                         public CompositionMediaFilter,
                         public ParameterSnapshotFilter,
                         public CurrentTimeFilter,
                         public AnimationTimeFilter
{
    Q_OBJECT

public:
    ~SoundtrackEffect() override;

    Image outputImage() const override;

    // ---- Context, given by the window ----------------------------------------------------
    void setPlayer(const std::shared_ptr<Player> &player) { m_player = player; }
    void setCurrentComposition(const std::shared_ptr<MutableComposition> &composition) override
    {
        m_composition = composition;
    }
    void setCurrentAudioMix(const std::shared_ptr<MutableAudioMix> &audioMix) override { m_audioMix = audioMix; }
    std::shared_ptr<MutableComposition> currentComposition() const { return m_composition.lock(); }
    std::shared_ptr<MutableAudioMix> currentAudioMix() const { return m_audioMix.lock(); }
    void setCompositionStartTime(double seconds) override { m_compositionStartTime = seconds; }
    double compositionStartTime() const { return m_compositionStartTime; }
    void setTimeScale(int32_t timeScale) { m_timeScale = timeScale; }
    int32_t timeScale() const { return m_timeScale; }
    int32_t videoTimeScale() const override { return m_timeScale; }
    void setAnimationStart(const MediaTime &start) override { m_animationStart = start; }
    void setAnimationEnd(const MediaTime &end) override { m_animationEnd = end; }
    MediaTime animationStart() const { return m_animationStart; }
    MediaTime animationEnd() const { return m_animationEnd; }
    using CurrentTimeFilter::setCurrentTime;
    void setCurrentTime(const MediaTime &time) override { m_currentTime = time; }
    MediaTime currentTime() const { return m_currentTime; }

    // The window's asset and its first audio track: the source of the copy.
    std::shared_ptr<Asset> playerAsset() const override { return m_playerAsset; }
    void setPlayerAsset(const std::shared_ptr<Asset> &asset) override { m_playerAsset = asset; }
    void setAudioTrack(const std::shared_ptr<AssetTrack> &track) override { m_audioTrack = track; }
    std::shared_ptr<AssetTrack> audioTrack() const { return m_audioTrack; }
    // The copy always covers the effect's own range.
    void updatePlayerAssetWithTimeRange(const TimeRange &) override {}

    // ---- The track ------------------------------------------------------------------------
    int32_t trackID() const { return m_trackID; }
    void setTrackID(int32_t trackID) override { m_trackID = trackID; }
    // Lays the copy anew: from the effect's start (or the composition's, when the effect
    // began earlier) to the earlier of its end and the end of the composition's video, at most
    // the asset's length; new parameters (mix volume 1.0) appended to the mix; the tap; then
    // the inputs. An effect ending before the composition begins gets no track.
    void addTrackToCompositionAndMixAudio() override;
    // Takes the track out of the composition and its parameters, with their tap, out of the mix.
    void removeTrackFromComposition();
    // Forgets the asset and removes the track; posts nothing.
    void clearAllVideoAssets();
    // The values last passed on to the tap back at the inputs' defaults (panel set-up).
    virtual void resetAppliedValues() = 0;
    // Creates the tap on the effect's parameters, or refreshes the one there.
    virtual void applyAudioEffect() = 0;
    virtual void mixAudioToVolume(double volume) = 0;
    void muteFilter() override;
    void setFilterHasBlockedParameters(bool) override {}
    void setDrawingSize(const Size &) override {}

    // The last parameters of the mix with the effect's track identifier; null when none.
    std::shared_ptr<AudioMixInputParameters> audioMixParameters() const;

protected:
    SoundtrackEffect() = default;

    float input(const char *key) const;
    // The effect's range in composition time (S, E): the range less the composition's
    // start; false when either end is not a number.
    bool compositionRange(MediaTime *start, MediaTime *end) const;
    std::shared_ptr<MutableCompositionTrack> effectTrack() const;
    // Every parameters object of the mix with the effect's track identifier.
    std::vector<std::shared_ptr<AudioMixInputParameters>> allAudioMixParameters() const;
    // The player's item takes a fresh mix of copies of the current one, so that its render
    // picks up a tap made after the item was.
    void giveItemFreshAudioMix() const;

    std::weak_ptr<Player> m_player;
    std::weak_ptr<MutableComposition> m_composition;
    std::weak_ptr<MutableAudioMix> m_audioMix;
    double m_compositionStartTime = 0.0;
    int32_t m_timeScale = 600;
    MediaTime m_animationStart = MediaTime::zero();
    MediaTime m_animationEnd = MediaTime::invalid();
    MediaTime m_currentTime = MediaTime::zero();
    std::shared_ptr<Asset> m_playerAsset;
    std::shared_ptr<AssetTrack> m_audioTrack;
    int32_t m_trackID = -1;
};
