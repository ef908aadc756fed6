#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <atomic>
#include <bitset>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/image/Geometry.h"
#include "platform/image/Image.h"
#include "platform/image/PixelBuffer.h"
#include "platform/media/MediaTime.h"
#include "platform/media/TimeRange.h"
#include "model/EffectChain.h"
#include "model/PlaybackClock.h"
#include "model/PlaybackJob.h"
#include "model/PlaybackTransport.h"
#include "playback/DrawingPreview.h"
#include "platform/media/PlayerItemOutputPullDelegate.h"
#include "playback/FrameClock.h"
#include "playback/ChainPlayback.h"
#include "playback/MediumSizes.h"
#include "playback/PanelPlayback.h"
#include "playback/PlaybackCollaborators.h"
#include "playback/PlayedComposition.h"
#include "playback/PlayerColourSetupResult.h"
#include "playback/PlayerSetupResult.h"
#include "playback/PlayerState.h"
#include "playback/PreviewPipeline.h"
#include "playback/PreviewSizes.h"
#include "playback/ProjectPlayback.h"

class Asset;
class Detector;
class Filter;
class FormatDescription;
class PlayerItem;
class PlayerItemVideoOutput;
class QTimer;
class PlaybackWindow;
class PreviewSource;
class RenderContext;
struct ChainChange;

// How far the playback of a medium has come: none opened (or torn down), its player being
// set up, set up with the item not ready to play yet, and the item ready (until it fails).
// The work parked until the item is ready is kept apart, as PlaybackJob.
enum class PlaybackPhase { NoMedium, SettingUp, WaitingForItem, Ready };

// The playback of one window: the player with its composition, item and video output, the
// time and rate it plays at, the colour decisions of the set-up and the preview pipeline
// (buffers, rendering context, frame timer, the preview step). It holds no widgets: it
// pulls its pictures from its own player's video output (or from a PreviewSource put in
// its place, a test's or a bench's), shows them on a PreviewSurface, lets the chain's
// editor take its steps in each frame (EffectFrameSteps) and the object tracking take the
// frames it records (FrameTracking), and asks the window for its own part through
// PlaybackWindow; it tells its observers of each seek (seekRequested). It is its window's
// clock and transport (PlaybackClock) and the preview the drawing and the snapshots use
// (DrawingPreview) for the subsystems that follow it, and the playback the panels' builder
// sets a new effect up on (PanelPlayback), the chain's editor works on (ChainPlayback) and
// the project file keeps (ProjectPlayback). The window's controller reaches it
// through GLVideoController::playback().
//
// The preview follows the effect chain it is given: nobody asks it to re-render. While the
// player is paused, the changes of one turn of the event loop re-render the held frame once,
// when the turn is over (see chainDidChange); while it plays, the next frame shows them.
//
// Everything runs on the main thread except where said.
class PlaybackEngine : public QObject,
                       public PlayerItemOutputPullDelegate,
                       public PlaybackClock,
                       public PlaybackTransport,
                       public DrawingPreview,
                       public PanelPlayback,
                       public ChainPlayback,
                       public ProjectPlayback
{
    Q_OBJECT

public:
    // `with`: whom it works with, given once by its assembly (the surface is required).
    // Without a source it plays from its own player: the pictures come from the player item's
    // video output; without a window, no window takes part in the seeks. `chain`: the effect
    // chain the preview step applies and follows (the window's; may be null). The engine may
    // outlive it.
    PlaybackEngine(const PlaybackCollaborators &with, EffectChain *chain, QObject *parent = nullptr);
    ~PlaybackEngine() override;

    // Whom the engine works with (see PlaybackCollaborators): those given at construction,
    // another source or surface put in their place (a test's stand-ins, say), and the
    // window's parts that register themselves while they live.
    const PlaybackCollaborators &collaborators() const { return m_with; }
    PlaybackCollaborators &collaborators() { return m_with; }
    // The source that pulls from the engine's own player's item output (nothing without one).
    PreviewSource &playerSource();

    // ---- Frame loop -----------------------------------------------------------------------

    // Frame timer and pull. The timer ticks once in every frame slot of the source, on the
    // main thread; paused, it stops after the first frame the preview accepted.
    void startVideoTimer();
    void invalidateVideoTimer();
    // The timer's tick: one pull (updateFrame) when the player's clock has entered a slot not
    // pulled yet, then the timer armed a few milliseconds into the next slot (see FrameClock).
    void videoTimerFired();
    void updateFrame();
    // A pull forced through while paused (after seeks and reloads).
    void updateDynamicPixelBuffer() override;
    // The player item's video output: a new one with the set-up's settings swapped in (one
    // that has delivered nothing for too long is assumed lost), and those settings.
    void updatePlayerItemOutput();
    QVariantMap playerItemOutputSettings() const;
    // The video output's change callback: one ordinary pull.
    void outputMediaDataWillChange(PlayerItemVideoOutput *sender = nullptr) override;


    // ---- Player item and reload (PlaybackEngineItem.cpp, PlaybackEngineReload.cpp) ----------

    // The player reload after a clip edit or a change of a media-carrying effect: pauses,
    // has the window re-time the media-carrying effects, builds a new item from copies of
    // the composition, its audio mix and its video composition, hands the running
    // compositor its tables and has the window restart the time display at the remembered
    // position. Nothing at all while the player time record is locked or without a player.
    void reloadPlayerViewWithStartTime(double startTime, Filter *filter, bool modifiedComposition) override;

    // The player item the reload and the set-up play: copies of the current composition,
    // audio mix and video composition; tracks without a usable source are disabled (now
    // and again once the item is ready). Null without a composition.
    std::shared_ptr<PlayerItem> playerItemForCurrentComposition();
    // The engine follows its player's current item: its end and its jumps
    // (videoEndedFromNotification, videoJumpedFromNotification) and its failure to play to
    // the end (told as currentItemFailedToPlayToEnd); the item plays with the mute state in
    // force. Nothing is followed without an item.
    void updatePlayerItemObserver();

    // ---- Preview step ---------------------------------------------------------------------

    // Runs `buffer` (time `time`, item time) through the active effects and shows it.
    // False only when the surface was not ready and nothing forced the step; the caller
    // then still owns a new buffer. Otherwise a new buffer becomes the held frame.
    bool copyAndDisplayPixelBuffer(const PixelBufferRef &buffer, const MediaTime &time, bool hasNewPixelBuffer,
                                   bool forceEnqueue);
    // Re-renders the held frame through the whole chain now.
    void updateStaticPixelBuffer() override;
    // A frame the object tracking took: it becomes the held frame and is shown at once as it
    // is, without the effects.
    void showUnfilteredPixelBuffer(const PixelBufferRef &buffer, const MediaTime &time) override;
    // The display surface takes another frame now.
    bool isReadyForMoreMediaData() const override;
    // The preview's side of a change of its chain. Paused, the held frame is re-rendered
    // once the turn of the event loop is over, whatever number of changes the turn made;
    // while the player time record is locked (a bulk change under way) the re-render waits
    // for its release, and while the player's item is not ready, for the item. Playing, the
    // next frame shows the change: an input's change makes the placed effects' rectangles
    // follow at that frame (a colour never moves one); only an entry added, removed, moved
    // or paused re-renders the held frame at once, so that a paused effect leaves the
    // picture without waiting for a frame. A range's change always makes the rectangles
    // follow their time rule at the next frame shown.
    void chainDidChange(const ChainChange &change);
    // Re-renders the held frame when the turn is over (once however often it is asked in
    // the turn); a re-render asked for while the item is not ready waits for the item.
    void updateStaticPixelBufferLater();

    // ---- Preview buffers and rendering context --------------------------------------------

    // A set-up's preview buffers: the pixel buffer pool at the preview size in the working
    // format (the player's own pool, shared with its pipelines, so that a buffer one lets go
    // of is the next the other is given), the drawing buffer and the rendering context.
    void setUpPreviewBuffers(const std::shared_ptr<Asset> &asset);

    // The drawing buffer with the medium's colour description (player set-up, after
    // the pixel buffer pool) and the rendering context for it.
    void setupDrawingPixelBufferWithAsset(const std::shared_ptr<Asset> &asset);
    void coreImageContextForDrawingPixelBufferWithCVPixelBuffer(const PixelBufferRef &buffer);
    // The window's face detector, made on the rendering context when there is none, and
    // another in its place (null: none until a face effect asks again).
    std::shared_ptr<Detector> coreImageDetector() override;
    void setDetector(std::shared_ptr<Detector> detector) override { m_preview.detector = std::move(detector); }
    // The window's teardown: every buffer, image and the rendering context (once nothing
    // can tick into them), then the compositions, the audio mix and the face detector.
    void releasePreviewPipeline();
    void releaseCompositionsAndDetector();
    // The player's part of a teardown (PlaybackEngineTeardown.cpp): pending seeks abandoned,
    // the timer stopped, then the player paused and let go with its item, output and
    // periodic observer, the window having stopped observing the item. The player and its
    // item may outlive the engine (shared elsewhere): they neither signal the engine nor
    // `listener` again, nor pull for the output; `silently` (a window being destroyed) cuts
    // those signals before anything else.
    void releasePlayer(bool silently, QObject *listener);

    // ---- Seeking (PlaybackEngineSeeking.cpp) ---------------------------------------------

    // A seek the engine is asked for: which of the four, its target (player seconds for the
    // plain seek and the seek back, composition seconds for the precise ones) and, for the
    // tolerance seek, whether play follows.
    struct SeekRequest
    {
        enum Kind { Plain, MaximumPrecision, TolerancePrecision, PreviousTime };
        Kind kind = Plain;
        double seconds = 0;
        bool play = false;
    };

    // Every seek that starts clears continueTimeObserver and sets isSeeking (the frame timer
    // and the periodic observer hold back) until the processing step of the latest seek
    // releases them; a seek superseded by a newer one processes nothing. The plain seek
    // (player seconds) is parked while the item is not ready.
    void setCurrentTime(double seconds);
    // Composition seconds; false when they seek nothing: no player, a target outside the
    // item, or the position the player already has.
    bool setCurrentTimeWithMaximumPrecision(double compositionSeconds) override;
    bool setCurrentTimeWithTolerancePrecision(double compositionSeconds, bool play);
    // The seek back after a rebuild (player seconds), parked while the item is not ready;
    // when it seeks nothing it releases what the rebuild held back.
    void setCurrentTimeWithPreviousTime(double seconds);
    // The go-to-time field's seek: `seconds` limited to the composition (not a number or
    // negative: 0), with the tolerance seek when the program's compositor draws the item.
    void gotoTime(double seconds);

signals:
    // Each seek asked for, told before the engine makes it (whether it then seeks anything
    // or not): one per call of the four seeks, gotoTime's and the play button's included;
    // the seek back's own precise seek is not told again.
    void seekRequested(const PlaybackEngine::SeekRequest &request);
    // The player's current item failed to play to its end.
    void currentItemFailedToPlayToEnd();
    // The global volume was set: the gain of the player's taps follows it.
    void volumeChanged();
    // The position slider's mirror was set.
    void sliderTimeChanged(double value);
    // The preview has shown a frame of the player's item (a new one, or the held one rendered
    // again): what follows the player's time, such as the panels of keyframed effects, may
    // show its values at the playhead. Told after the frame is on the surface, never from
    // inside its render.
    void previewFrameShown();

public:
    // Seconds of the composition being played; 0 without one.
    double compositionDuration() const override;

    // ---- Time and transport (PlaybackEngineTransport.cpp) ---------------------------------

    // The player's rate (0 without a player), and a pause.
    double playerRate() const override;
    bool isPlaying() const override { return playerRate() != 0.0; }
    void pausePlayer() override;
    // The player's current item is ready to play, and its current time in seconds (0
    // without a player; not a number counts as 0).
    bool playerItemIsReadyToPlay() const override;
    double playerCurrentTime() const override;
    // Player seconds of the current item (0 without a player); seconds of the ready item
    // (0 without a player or while the item is not ready); seconds of the player's asset
    // (0 without one).
    double currentTime() const override;
    double duration() const override;
    double assetDuration() const override;
    // The player's time as it has it (zero without a player); the player plays (nothing
    // without one).
    MediaTime playerItemTime() const override;
    void play() override;
    // Takes the position a rebuilt player resumes at (once per rebuild, see the time
    // record), queues the seek back to it and returns it; 0 and nothing queued otherwise.
    double updateDocumentCurrentTime() override;
    // Sets the rate (single precision) once the event under way has returned and gives it
    // to the player, which starts when paused.
    void updateVideoRateAfterEvent(float rate);
    // Sets the rate the next play uses and leaves the player as it stands.
    void setVideoRate(double rate) override { m_player.videoRate = rate; }
    // The transport buttons. Play/pause stops any rate other than 0 (a fast forward too) and,
    // at the end, starts again from 0; without a player (its medium still opening) it asks
    // for play once the player is set up, and a second press takes that back. Fast forward
    // and rewind step the rate by 2 from 2 or -2, up to the player's limit of 32, and do
    // nothing without a player.
    void playPauseToggle();
    void fastForward();
    void rewind();

    // ---- Volume and muting (PlaybackEngineVolume.cpp) ---------------------------------------

    // The global volume (0 without a player). Muting disables the item's audio tracks (an
    // item not ready yet takes it once ready).
    float volume() const override;
    // Sets the volume, 0 to 1, and tells volumeChanged (nothing without a player).
    void setVolume(float volume) override;
    void muteAllAudioTracks(bool mute);
    // Gives the player's item a new mix of copies of the current mix's inputs, so that a track
    // inserted again is heard (nothing without a mix or an item).
    void renewPlayerAudioMix() override;
    // Takes the tap off the main audio track's parameters and hands the player's item a fresh
    // mix of copies (nothing without a mix, or when the main track's parameters have no tap).
    void removeTapProcessorFromAudioTrack();

    // The phase, changed only by enterPhase (the set-up, the player's state follower and the
    // teardown enter theirs).
    PlaybackPhase phase() const { return m_phase; }
    void enterPhase(PlaybackPhase phase) { m_phase = phase; }
    // The work parked until the item is ready and the one-shot requests (see PlaybackJob):
    // each raised by the step that cannot finish yet and taken by the step that completes it.
    bool isPending(PlaybackJob job) const { return m_pendingJobs.test(static_cast<size_t>(job)); }
    void setPending(PlaybackJob job, bool pending = true) override { m_pendingJobs.set(static_cast<size_t>(job), pending); }
    // Whether `job` was pending; it is not any more.
    bool takePending(PlaybackJob job)
    {
        const bool pending = isPending(job);
        setPending(job, false);
        return pending;
    }
    // The range the frames strip's handles take once the strip is set up: the whole medium
    // after a set-up, a project's trim after its load. Read on any thread.
    TimeRange documentTrimTimeRange() const;
    void setDocumentTrimTimeRange(const TimeRange &range) override;
    // The frames strip is set up (a trim then goes to it at once, else it waits as
    // TrimFromDocument); a player set-up starts it again, its completion takes a waiting trim
    // (true, once).
    bool videoFramesSetUp() const override { return m_videoFramesSetUp; }
    void restartVideoFramesSetup()
    {
        m_videoFramesSetUp = false;
        setPending(PlaybackJob::TrimFromDocument, false);
    }
    bool completeVideoFramesSetup()
    {
        m_videoFramesSetUp = true;
        return takePending(PlaybackJob::TrimFromDocument);
    }

    // ---- Sizes ------------------------------------------------------------------------------

    // Preview and render sizes (see PreviewSizes).
    const PreviewSizes &sizes() const override { return m_sizes; }
    PreviewSizes &sizes() { return m_sizes; }
    Size currentPreviewSize() const override;
    // The medium's track and render sizes (see MediumSizes), read and written whole under a
    // lock (the export reads them on its queues).
    MediumSizes mediumSizes() const;
    void setMediumSizes(const MediumSizes &sizes);

    // ---- Player and time ------------------------------------------------------------------

    // The player, its output and observer, and where it stands (see PlayerState).
    const PlayerState &playerState() const override { return m_player; }
    PlayerState &playerState() { return m_player; }
    // The player time record; the name playerCurrentTime() is the window's question for the
    // current time. None is kept before the first is set (a new player's or an edit's): the
    // record then reads as all cleared. Releasing its lock shows the chain changes the lock
    // held back.
    const PlayerTimeRecord &playerCurrentTimeRecord() const override;
    void setPlayerCurrentTimeRecord(const PlayerTimeRecord &record) override;
    int32_t videoTimeScale() const override { return m_medium.videoTimeScale; }
    double compositionStartTime() const override { return m_player.compositionStartTime; }
    // The position slider's value, told on every label update (sliderTimeChanged).
    void setSliderTime(double value);
    // Why the last set-up of the medium failed (the opening's checks, the player set-up's or
    // an item that failed before it was ever ready), in words for the user; empty while none
    // did. Read and written on any thread.
    QString setupFailureReason() const;
    void setSetupFailureReason(const QString &reason);
    // Read by the player's audio taps on the audio thread (see AudioTapSwitches).
    const AudioTapSwitches &audioTapSwitches() const { return m_audioTapSwitches; }
    AudioTapSwitches &audioTapSwitches() { return m_audioTapSwitches; }

    // ---- Composition ----------------------------------------------------------------------

    // The facts of the medium played, as the set-up found them (nothing known before it).
    const PlayedMedium &medium() const { return m_medium; }
    void adoptMedium(PlayedMedium medium) { m_medium = std::move(medium); }
    // The composition played and its tracks; a build's or an edit's is adopted whole.
    const PlayedComposition &played() const override { return m_played; }
    void adoptPlayedComposition(PlayedComposition played) { m_played = std::move(played); }
    double mainAudioTrackSampleRate() const override { return m_medium.mainAudioTrackSampleRate; }

    // ---- A player set-up's decisions ------------------------------------------------------

    // Takes a new player set-up whole: its player, compositions, tracks and sizes, with the
    // time record of a new player from zero, no seek pending, full volume unmuted, the
    // preview unsplit and the end not reached.
    void adoptPlayerSetup(PlayerSetupResult setUp);

    // ---- Colour and working pixel format (chosen at set-up) -------------------------------

    // The colour decisions in force; a set-up's are adopted whole.
    const PlayerColourSetupResult &colourSetup() const { return m_colour; }
    void adoptColourSetup(const PlayerColourSetupResult &colour) { m_colour = colour; }

    // ---- Preview pipeline objects ---------------------------------------------------------

    // The preview step's objects and switches (see PreviewPipeline).
    const PreviewPipeline &previewPipeline() const { return m_preview; }
    PreviewPipeline &previewPipeline() { return m_preview; }
    // The held frame (the last the preview accepted).
    // (Out of line, as every DrawingPreview answer: the base's thunks go with them.)
    const PixelBufferRef &originalPixelBuffer() const override;
    const PixelBufferRef &drawingPixelBuffer() const override;
    QTimer *videoTimer() const { return m_videoTimer; } // null when stopped
    // The preview shows the held frame untouched; the preview beside the held frame.
    bool forceOriginalImage() const override;
    void setForceOriginalImage(bool force) override;
    // The preview as a new window starts it: no pipeline object, no pull counted, no wide
    // colour seen, attachments propagated.
    void resetPreviewPipeline();

private:
    PlaybackPhase m_phase = PlaybackPhase::NoMedium;
    std::bitset<static_cast<size_t>(PlaybackJob::Count)> m_pendingJobs;
    bool m_videoFramesSetUp = false;

    // The player and its time (see their accessors).
    PlayerState m_player;
    std::optional<PlayerTimeRecord> m_playerCurrentTimeRecord;
    AudioTapSwitches m_audioTapSwitches;

    // Preview and render sizes (see their accessors).
    PreviewSizes m_sizes;

    // The composition played, its audio mix and video composition, and its tracks.
    PlayedComposition m_played;
    // Nothing is known of a medium before its set-up.
    PlayedMedium m_medium{.fps = 0, .videoTimeScale = 0, .estimatedDataRate = 0, .mainAudioTrackSampleRate = 0,
                          .mainAudioTrackNumChannels = 0, .mainAudioTrackFormatID = 0, .audioTimeScale = 0,
                          .trackType = {}};

    // The colour decisions of the set-up (see their accessors).
    PlayerColourSetupResult m_colour;

    // The preview pipeline's objects and switches (see their accessors).
    PreviewPipeline m_preview;
    std::shared_ptr<const FormatDescription> m_videoInfo;
    PixelBufferRef m_originalPixelBuffer;
    Image m_renderedImage;
    QTimer *m_videoTimer = nullptr;
    bool m_forceOriginalImage = false;

    // Used only by the engine's own steps.
    // Disables the item's tracks whose source is missing or has no valid duration.
    static void disableTracksWithoutSource(PlayerItem &item);
    void clearOriginalPixelBuffer();
    void drawRenderedImageWithCIContext(RenderContext &context);
    void verifySplitPixelBuffer();
    void drawRenderedSplitImageWithCIContext(RenderContext &context);
    // Each clear releases its object when present; twice is harmless.
    void clearPixelBufferPool();
    void clearDrawingPixelBuffer();
    void clearSplitPixelBuffer();
    // The processing after a finished seek: effect readers, forced pull, labels, jump time,
    // slider (when asked for), timeline cursor, flags released.
    void processSeekToTime();
    void processSeekToTimeWithMaximumPrecisionFromTime(double fromSeconds);
    // Seconds as a media time of the medium's time scale (600 when it gave none).
    MediaTime mediaTimeForSeconds(double seconds) const;
    // Sets the rate (single precision) and gives it to the player, which starts when paused.
    void updateVideoRate(double rate);
    // The item played to its end (a pause); the item jumped (videoEnded: at or past the end).
    void videoEndedFromNotification();
    void videoJumpedFromNotification();
    // Stops following the current item (see updatePlayerItemObserver).
    void removePlayerItemObserver();
    // Makes the held frame an opaque black buffer from the pool.
    void emptyOriginalBuffer();
    // Pending seek completions and their processing find a newer generation and do nothing.
    void abandonPendingSeeks();

    // The steps of copyAndDisplayPixelBuffer, in their order: the frame held, the effects
    // active at its time, the frame through them (null when nothing can render it), and
    // the picture handed to the surface.
    struct ActiveEffects;
    void holdFrame(const PixelBufferRef &buffer, bool hasNewPixelBuffer);
    // Whether the pulled frames go to the tracking, and one handed to it (true: taken).
    bool isTrackingFrames() const;
    bool trackFrame(const PixelBufferRef &buffer, const MediaTime &time);
    ActiveEffects activeEffectsAtTime(const MediaTime &time);
    PixelBufferRef renderActiveEffects(const ActiveEffects &active, const MediaTime &time);
    void enqueueShownFrame(PixelBufferRef shown, const MediaTime &time, bool noActiveEffect);
    // The parade scope of `buffer` (through the parade filter, when there is one) to the surface.
    void updateRGBParadeWithPixelBuffer(const PixelBufferRef &buffer);

    // The seek protocol: a generation per seek, so that only the latest one processes.
    quint64 startSeek();
    void finishSeek(quint64 generation, bool finished, std::function<void()> processing);
    bool seekPrecisely(double compositionSeconds, bool withTolerance, bool play);
    void releaseSeekFlags();
    void processSeek(std::optional<double> fromSeconds);
    quint64 m_seekGeneration = 0;

    // The player's current time as exactly as it has it; from the seconds the source reads
    // when there is no player object.
    MediaTime currentItemTime() const;
    // The rate the item's time advances at: the player's, else the set rate while playing.
    double currentItemRate() const;

    PlaybackCollaborators m_with;
    // The source of an engine that plays from its own player (made on first use).
    std::unique_ptr<PreviewSource> m_playerSource;
    // The window of an engine made without one.
    std::unique_ptr<PlaybackWindow> m_playerOnlyWindow;
    void followChain(EffectChain *chain);
    void showHeldChainChangesWhenUnlocked();
    // The chain's entries (null without a chain) and the engine's hold on the chain.
    const ObjectValues *m_chain = nullptr;
    EffectChain::Subscription m_chainSubscription;
    // A re-render of the held frame is posted for the end of the turn; one was held back by
    // the locked time record.
    bool m_staticPixelBufferUpdatePosted = false;
    bool m_staticPixelBufferUpdateHeld = false;
    // When the frame timer ticks next (see FrameClock).
    FrameClock m_frameClock;
    // Values read whole from other threads (see their accessors).
    mutable std::mutex m_valueLock;
    MediumSizes m_mediumSizes;
    QString m_setupFailureReason;
    TimeRange m_documentTrimTimeRange = TimeRange::zero();
};
