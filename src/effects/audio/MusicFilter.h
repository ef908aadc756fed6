#pragma once

#include "effects/audio/EffectAudioTap.h"
#include "effects/audio/MusicFilterParameters.h"
#include "model/capabilities/AnimationTimeFilter.h"
#include "model/capabilities/AudioMixFilter.h"
#include "model/capabilities/CompositionMediaFilter.h"
#include "model/capabilities/CurrentTimeFilter.h"
#include "model/capabilities/MediaAssetFilter.h"
#include "model/capabilities/MediaWellFilter.h"
#include "model/capabilities/PresetTimedMediaFilter.h"
#include "model/capabilities/RenderedAudioFilter.h"
#include "model/capabilities/ParameterSnapshotFilter.h"
#include "model/capabilities/TimeRangeFilter.h"
#include "platform/image/Filter.h"
#include "platform/media/MediaTime.h"
#include "platform/media/TimeRange.h"

#include <QPointer>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

class AudioMixInputParameters;
class MutableAudioMixInputParameters;
class MutableCompositionTrack;
class Player;

// "Audio Mix": mixes a music file into the document's sound over the effect's time range.
// The picture passes through unchanged; the effect's work is one audio track of the
// window's current composition, laid over its range with plays of the music back to back,
// one audio-mix input parameters object for that track and, on it, a processing tap
// (EffectAudioTap) that applies the volume, the fades, the repeat count and the four sound
// treatments.
//
// The window's controller gives the effect its context (composition, audio mix, start time
// of the composition, time scale, player) and re-times it at every player reload; the
// chain mutes, updates and restores it. The music itself (asset, first audio track) comes
// from its audio well (an AudioFileWell), which tells the effect by notification
// ("setupNewPlayerAsset", "clearAllVideoAssets", object: the well); the effect tells the
// window when its track must be laid again ("updatePlayerWithComposition") and when its
// panel's trim fields are to show the trim range ("updateFilterTimeLabel",
// "updateFilterTimeLabelWithNewTime", "resetFilterTimeLabel"), object: the effect.
//
// The tap's context refers to no effect: every value the tap needs is written into it
// here when it changes, so a tap that copied parameters keep alive (an export's reader)
// never reaches a released effect. Main thread only.
class MusicFilter : public Filter,
                    public AudioMixFilter,
                    public CompositionMediaFilter,
                    public ParameterSnapshotFilter,
                    public TimeRangeFilter,
                    public CurrentTimeFilter,
                    public AnimationTimeFilter,
                    public MediaWellFilter,
                    public MediaAssetFilter,
                    public PresetTimedMediaFilter,
                    public RenderedAudioFilter
{
    Q_OBJECT

public:
    MusicFilter();
    ~MusicFilter() override;

    // Registers "MusicFilter" with the display name "Audio Mix".
    static void registerFilter();

    Image outputImage() const override;
    QStringList inputKeys() const override;
    QVariantMap customAttributes() const override;

    // The stages of the effect's life, as its fields show them.
    enum class State {
        New,        // no context, no music
        Prepared,   // context given, no music
        WithMedium, // music given, no track yet (a reload will lay it)
        Playing,    // track, parameters and tap in the composition
        Muted,      // track kept, tap volume 0
        Exporting,  // a snapshot of the tap is held
    };
    State state() const;

    // ---- Context, given by the controller ---------------------------------------------
    void setPlayer(const std::shared_ptr<Player> &player) { m_player = player; }
    void setCurrentComposition(const std::shared_ptr<MutableComposition> &composition) override;
    void setCurrentAudioMix(const std::shared_ptr<MutableAudioMix> &audioMix) override;
    std::shared_ptr<MutableComposition> currentComposition() const { return m_composition.lock(); }
    std::shared_ptr<MutableAudioMix> currentAudioMix() const { return m_audioMix.lock(); }
    void setCompositionStartTime(double seconds) override { m_compositionStartTime = seconds; }
    double compositionStartTime() const { return m_compositionStartTime; }
    void setMainAudioTrackSampleRate(double rate) { m_mainAudioTrackSampleRate = rate; }
    double mainAudioTrackSampleRate() const { return m_mainAudioTrackSampleRate; }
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
    void setAudioScaleFactor(double factor) override { m_audioScaleFactor = factor; }
    double audioScaleFactor() const { return m_audioScaleFactor; }

    // ---- The music ------------------------------------------------------------------------
    std::shared_ptr<Asset> playerAsset() const override { return m_playerAsset; }
    void setPlayerAsset(const std::shared_ptr<Asset> &asset) override { m_playerAsset = asset; }
    void setAudioTrack(const std::shared_ptr<AssetTrack> &track) override { m_audioTrack = track; }
    std::shared_ptr<AssetTrack> audioTrack() const { return m_audioTrack; }
    // The sample rate of the music's first audio track; 0 without music.
    double audioTrackSampleRate() const { return m_audioTrackSampleRate; }
    // The trim range: the part of the music file that makes one play.
    TimeRange currentTimeRange() const override { return m_currentTimeRange; }
    void setCurrentTimeRange(const TimeRange &range) override { m_currentTimeRange = range; }
    // While set, music taken from the well keeps the trim range (a project or preset set it).
    bool updateTimeRangeFromPreset() const { return m_updateTimeRangeFromPreset; }
    void setUpdateTimeRangeFromPreset(bool fromPreset) override { m_updateTimeRangeFromPreset = fromPreset; }

    // ---- The audio well ---------------------------------------------------------------------
    QObject *imageView() const override { return m_imageView.data(); }
    // The panel's well; the effect follows it from now on (setupObserver).
    void setImageView(QObject *well);
    // Follows "clearAllVideoAssets" and "setupNewPlayerAsset" of the effect's own well only.
    void setupObserver();
    // The well loaded a file: the music loaded before goes first, then the well's asset is taken.
    void setupNewPlayerAssetFromNotification();
    void clearAllVideoAssetsFromNotification() { clearAllVideoAssets(); }
    // Takes a music asset: its first audio track and that track's rate, the whole file as the
    // trim range (unless a stored one is kept), then "updatePlayerWithComposition" and
    // "updateFilterTimeLabel" (or "…WithNewTime" for a kept range). An asset without an audio
    // track is not taken.
    void setupPlayerAssetWithAsset(const std::shared_ptr<Asset> &asset);

    // ---- MediaAssetFilter --------------------------------------------------------------------
    bool hasPlayerAsset() const override { return bool(m_playerAsset); }
    MediaTime playerAssetDuration() const override;
    QUrl playerAssetURL() const override;
    // A new trim start (`which` 0) or end (1): taken when it keeps at least one second inside
    // the file and changes something; then "updatePlayerWithComposition" and
    // "updateFilterTimeLabelWithNewTime". Anything else changes and posts nothing.
    void updatePlayerAssetTimeRange(int which, const MediaTime &time) override;
    // The same from the stored form [edge, time]; anything but two entries is ignored.
    void updatePlayerAssetTimeRange(const QVariantList &change);
    // Music plays its own trim range; the clip ranges other effects mix are not for it.
    void updatePlayerAssetWithTimeRange(const TimeRange &) override {}

    // ---- The track and its tap -------------------------------------------------------------
    int32_t trackID() const { return m_trackID; }
    void setTrackID(int32_t trackID) override { m_trackID = trackID; }
    void setVolumeMix(double volume) override { m_last.volume = volume; }
    double volumeMix() const { return m_last.volume; }
    double speedMix() const override { return m_last.speed; }
    // The values last passed on to the tap back at the inputs' defaults (panel set-up).
    void resetAppliedValues();

    // Lays the effect's track anew: plays of the trim range back to back from the effect's
    // start to the earlier of its end and the end of the composition's video, new
    // parameters (mix volume 1.0) appended to the mix, the tap, then the inputs.
    void addTrackToCompositionAndMixAudio() override;
    // Takes the track out of the composition and its parameters out of the mix.
    void removeTrackFromComposition();
    // Creates the tap on the effect's parameters, or refreshes the one there.
    void applyAudioEffect();
    // Writes the volume and the fade lengths into the tap.
    void mixAudioToVolume(double volume);
    void muteFilter() override;
    void updateAudioMixState() override;
    // Live updates of one unit's inputs, in force from the next slice.
    void updatePitchValue() { updateUnitValues(EffectAudioTap::TimePitch); }
    void updateReverbValue() { updateUnitValues(EffectAudioTap::Reverb); }
    void updateLowShelfValue() { updateUnitValues(EffectAudioTap::LowShelf); }
    void updateBandPassValue() { updateUnitValues(EffectAudioTap::BandPass); }
    void updateRepeatValue();
    // Clears every unit's memory (reverb tail, filter state, stretcher).
    static void resetAudioUnitsForTapProcessor(const AudioProcessingTapRef &tap);
    // Forgets the music and removes the track; posts "resetFilterTimeLabel".
    void clearAllVideoAssets();

    // ---- Around an export -------------------------------------------------------------------
    void copyFilterParameters() override;
    void restoreFilterParameters() override;
    void setFilterHasBlockedParameters(bool) override {}
    void setDrawingSize(const Size &) override {}
    // The snapshot between copyFilterParameters and restoreFilterParameters.
    MusicFilterParameters *filterParameters() { return m_filterParameters ? &*m_filterParameters : nullptr; }

    // The last parameters of the mix with the effect's track identifier; null when none.
    std::shared_ptr<AudioMixInputParameters> audioMixParameters() const;

    // ---- Rendering for an export --------------------------------------------------------------
    // The tap takes the effect's audio scale factor.
    void updateContextScaleFactor() override;
    // Whether the export needs the music rendered: a speed other than 1, or a treatment on
    // while the music or the soundtrack is not at 44100 Hz.
    bool needsRendering() const;
    // Renders the whole music file through the effect's tap (shelf, pitch and reverb only)
    // into "Converted Files" as AAC stereo at the music's rate, 320 kbit/s, on a queue of its
    // own; true when started, and the group is then left once when the writing has ended
    // (with the file recorded in the snapshot only when it was completed).
    bool createAudioAssetWithAudioFiltersAndSignalGroup(const DispatchGroupRef &group) override;
    QUrl temporaryAssetURL() const override;
    // A copy of `composition` (of the current one when null) whose effect track is remade from
    // the rendered `asset` (trimmed and scaled as the music is), the effect's parameters
    // naming it; the tap's shelf, pitch and reverb flags are cleared, as the file carries
    // them. Null without a rendered file, a track, a tap or a range inside the composition.
    std::shared_ptr<MutableComposition> updateContextStateWithNewAsset(
        const std::shared_ptr<Asset> &asset, const std::shared_ptr<MutableComposition> &composition) override;
    // The file a rendering of this music writes: its name with "m4a" in "Converted Files", a
    // space and the first free number from 2 when taken.
    static QString convertedFilePath(const QUrl &music);

private:
    // The inputs last passed on to the tap.
    struct Applied
    {
        double volume = 0.5, fadeIn = 0, fadeOut = 0, repeat = 1, speed = 1, pitch = 1, reverbWetDry = 0,
               reverbSmallLarge = 0, lowShelfGain = 0, lowShelfCutoff = 80, bandPassCentre = 11025,
               bandPassWidth = 11025;
    };

    float input(const char *key) const;
    EffectAudioTap::UnitValues unitInputs() const;
    // The effect's range in composition time, from animationStart/End less the
    // composition's start; false when either end is not a number.
    bool compositionRange(MediaTime *start, MediaTime *end) const;
    std::shared_ptr<MutableCompositionTrack> effectTrack() const;
    // Plays of the trim range of `music` back to back over the effect's range, in a new audio
    // track of `into`; the fill stops at the end of the current composition's video. Null
    // when there is nothing to lay.
    std::shared_ptr<MutableCompositionTrack> layPlays(MutableComposition &into,
                                                      const std::shared_ptr<Asset> &music) const;
    // Every parameters object of the mix with the effect's track identifier.
    std::vector<std::shared_ptr<AudioMixInputParameters>> allAudioMixParameters() const;
    // Seconds of one play: the trim length divided by the speed.
    double playSeconds() const;
    // The track timing of the tap: play length, time scale, repeat count, range, ratio.
    void writeTapTiming(EffectAudioTap::Context *context, const MutableCompositionTrack &track) const;
    void updateUnitValues(EffectAudioTap::Unit unit);
    // The player's item takes a fresh mix of copies of the current one, so that its
    // render picks up a tap made after the item was.
    void giveItemFreshAudioMix() const;

    std::weak_ptr<Player> m_player;
    std::weak_ptr<MutableComposition> m_composition;
    std::weak_ptr<MutableAudioMix> m_audioMix;
    double m_compositionStartTime = 0.0;
    double m_mainAudioTrackSampleRate = 0.0;
    int32_t m_timeScale = 600;
    MediaTime m_animationStart = MediaTime::zero();
    MediaTime m_animationEnd = MediaTime::invalid();
    MediaTime m_currentTime = MediaTime::zero();
    double m_audioScaleFactor = 1.0;

    std::shared_ptr<Asset> m_playerAsset;
    std::shared_ptr<AssetTrack> m_audioTrack;
    double m_audioTrackSampleRate = 0.0;
    TimeRange m_currentTimeRange = TimeRange::zero();
    bool m_updateTimeRangeFromPreset = false;
    QPointer<QObject> m_imageView;

    int32_t m_trackID = -1;
    Applied m_last;
    // The volume last written to the tap (0 while muted; before any, the input's default,
    // which is what the values last applied say it has), for a tap made later.
    double m_tapVolume = 0.5;
    bool m_muted = false;
    std::optional<MusicFilterParameters> m_filterParameters;
};
