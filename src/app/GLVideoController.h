#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/foundation/Dispatch.h"
#include "platform/image/AffineTransform.h"
#include "platform/image/Geometry.h"
#include "platform/image/PixelBuffer.h"
#include "platform/media/MediaTime.h"
#include "platform/media/PlayerItemOutputPullDelegate.h"
#include "platform/media/TimeRange.h"
#include "platform/image/Image.h"
#include "playback/FilterEntry.h"
#include "playback/UndoFilterRecord.h"

class Asset;
class AssetTrack;
class ColorSpace;
class ColoredButton;
class BitmapContext;
class UndoManager;
struct FilterPanelRecord;
struct FilterControlRecord;
struct KeyFrame;
class Detector;
class Filter;
class PixelBufferPool;
class QTimer;
class RenderContext;
class SampleBuffer;
class SampleBufferDisplayLayer;
class FormatDescription;
class MutableAudioMix;
class MutableAudioMixInputParameters;
class MutableComposition;
class MutableVideoComposition;
class Player;
class PlayerItem;
class PlayerItemVideoOutput;
class QLabel;
class CutCompositionController;
class Document;
class FilterTimesView;
class ImageBrowserController;
class LibraryBrowserController;
class PlayPauseButton;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QDialog;
class QLineEdit;
class QScrollArea;
class QSlider;
class QWidget;
class TimelineView;
class VideoCompositionController;

// The playback controller of one document window: it holds the window's state, opens the
// medium, plays it and carries the outlets of the window's views. The members here are
// those the document window relies on; the playback pipeline overrides the virtual ones
// when it lands. The defaults keep a window usable without it: a medium is accepted when
// it is a movie or audio file, and nothing is played.
//
// Everything runs on the main thread except where said.
class GLVideoController : public QObject, public PlayerItemOutputPullDelegate
{
    Q_OBJECT
    // Observable: the editing controls of the window are bound to it.
    Q_PROPERTY(bool viewControlsEnabled MEMBER viewControlsEnabled NOTIFY viewControlsEnabledChanged)

public:
    explicit GLVideoController(QObject *parent = nullptr);
    ~GLVideoController() override;

    // ---- State read by the window ---------------------------------------------------

    bool viewControlsEnabled = false;
    // Sets it and tells the bound controls.
    void setViewControlsEnabled(bool enabled) { setProperty("viewControlsEnabled", enabled); }
    bool controllerIsWorking = false;
    bool videoURLIsFromDocument = false;
    QPointer<Document> document;
    bool needsToWaitForBlackFrames = false;
    bool libraryViewIsHidden = false;
    // Read by the player's audio tap on the audio thread.
    std::atomic<bool> notifyAudioMetering{true};
    virtual void setNotifyAudioMetering(bool notify) { notifyAudioMetering = notify; }

    // Set first thing when the window closes: completions that arrive afterwards (a
    // pending set-up, the project's bookmark group, the importing queue) do nothing.
    std::atomic<bool> windowIsClosing{false};

    // Why the last set-up of a medium failed, in words for the user; empty otherwise.
    QString setupFailureReason() const;
    void setSetupFailureReason(const QString &reason);

    // The main medium's bookmark data; written on the bookmark queue, read on the main thread.
    QByteArray playerBookmarkData() const;
    void setPlayerBookmarkData(const QByteArray &data);

    // Project settings of the window (empty: none).
    bool preferencesWantsCustomSettings = false;
    std::optional<double> preferencesFPS;
    std::optional<unsigned> preferencesWidth;
    std::optional<unsigned> preferencesHeight;
    QColor preferencesColor; // invalid: none
    std::optional<unsigned> preferencesColorSpace;
    bool preferencesTimelineMouseMoved = false;
    std::optional<unsigned> previewMaxSizeIndex; // the preview-size cap index in force (0, 1, 2)
    // 0, 1, 2: the preview caps 1920 x 1080, 3840 x 2160, 7680 x 4320, and the index is
    // stored; any other index changes nothing. A new cap applies at the next set-up.
    virtual void updatePreviewMaxSizeForIndex(unsigned index);

    // The values of the project-settings sheet.
    std::optional<double> projectSettingsFPS;
    std::optional<unsigned> projectSettingsWidth;
    std::optional<unsigned> projectSettingsHeight;
    QColor projectSettingsColor;
    std::optional<unsigned> projectSettingsColorSpace;

    // ---- Player -------------------------------------------------------------------------

    // Opens `url` as the window's medium. True when the set-up has begun: `semaphore`
    // (optional) is then signalled exactly once, on the main thread, when it has run or
    // failed. False when it cannot begin; nothing is signalled and setupFailureReason()
    // says why. May be called on any thread.
    virtual bool setupVideoPlayerWithURL(const QUrl &url, const DispatchSemaphoreRef &semaphore);
    // Whether there is a player (a medium set up) and whether its asset is loaded.
    virtual bool player() const { return m_hasPlayer; }
    virtual bool playerAsset() const { return m_hasPlayer; }
    virtual double playerRate() const;
    virtual void pausePlayer();
    virtual bool isPlaying() const { return playerRate() != 0.0; }
    // The player's current item is ready to play, and its current time in seconds.
    virtual bool playerItemIsReadyToPlay() const;
    virtual double playerCurrentTime() const;
    QUrl assetURL() const;

    virtual void removeAllObservers() {}
    virtual void clearPlayer();
    // Shows "dragAndDrop.png" in the preview of an untitled window (defined in playback/).
    virtual void updatePlaceholderImageForUntitledDocument();

    // ---- Project writer ----------------------------------------------------------------

    // The archived project dictionary of the window, or empty.
    virtual QByteArray documentStateData() const;
    // [file URL, optional tag names]: writes the project atomically; on success the file
    // becomes the document's, with the project type, unchanged. False when nothing was written.
    virtual bool saveDocumentStateToURL(const QVariantList &arguments);

    // ---- Commands the document forwards -----------------------------------------------

    virtual QByteArray copyFilterAtIndex(qsizetype index, bool addToPasteboard, bool addToKeyFrames);
    virtual void pasteFilter() {}
    virtual void addMenuSoundtrackFilter() {}
    virtual void addMenuVideoCurrentFilter() {}
    virtual void addMenuVideoGreenScreenCurrentFilter() {}
    virtual void addMenuCameraFilter(const QUrl &) {}
    virtual QUrl writeFrameToSnapshot() { return {}; }
    virtual void addMenuSnapshotFilter(const QUrl &) {}
    virtual void writeFrameToURL(const QUrl &) {}
    virtual void addMenuMusicFilter(const QUrl &) {}
    virtual void addMenuVideoFilter(const QUrl &) {}
    virtual void addMenuLUTFilter(const QUrl &) {}
    virtual void addMenuGreenScreenVideoFilter(const QUrl &) {}
    virtual void addMenuCompositingFilter(const QUrl &) {}
    virtual void addMenuAnimatedCompositingFilter(const QUrl &) {}
    // Hides (true) or shows the six icon buttons of the bottom area.
    virtual void hideIconButtons(bool hide);
    // Drops the views' back references to the window's controllers.
    virtual void clearForegroundLayerOwner() {}

    // ---- Layout actions (the three region toggles) ------------------------------------

    void animateRightViewsFrom(ColoredButton *sender);
    void animateBottomViewsFrom(ColoredButton *sender);
    void animateLibraryFrom(ColoredButton *sender);

    // ---- Playback: fields, start-up, information, opening and set-up (playback/) -------
    // (section owned by the controller's fields and set-up work)

    // Start-up, once the window's outlets are connected: registers the effect classes,
    // makes the dispatch group, the display layer and the parade filter, puts the controls
    // into their idle state and binds the editing controls to viewControlsEnabled.
    virtual void awakeFromNib();
    // The tool tips of the bottom area and the record buttons, once a medium is loaded.
    void setupTooltips();
    // Makes regular-sized linear sliders under `view` small (depth first).
    static void modifySliderSizeOfView(QWidget *view);

    // Preview and render sizes.
    Size maxPreviewSize{1920, 1080};
    Size maxSavingSize{7680, 4320};
    Size currentPreviewSize;
    Size currentSavingSize;
    double previewScaling = 0;
    // Read and written whole under a lock (the export reads them on its queues).
    Size trackSize() const;
    void setTrackSize(const Size &size);
    Size renderSize() const;
    void setRenderSize(const Size &size);
    // The area rule: a source whose pixel area exceeds the target's is scaled by the square
    // root of the ratio of the areas, each side rounded; otherwise it is returned as it is.
    static Size resizeVideoToSize(const Size &target, const Size &source);

    // Player and time. The window asks player() and playerAsset() as yes/no questions;
    // the objects themselves are these two.
    std::shared_ptr<Player> playerRef;
    std::shared_ptr<MutableComposition> playerAssetRef;
    std::shared_ptr<PlayerItemVideoOutput> playerOutput;
    quint64 timeObserverToken = 0; // the periodic observer's; 0: none
    bool observerAdded = false;
    bool isSeeking = false;
    bool continueTimeObserver = true;
    bool videoEnded = false;
    // The player time record ("playerCurrentTimeValue", "playerCurrentTimeIsValid" …); the
    // name playerCurrentTime() is the window's question for the current time.
    QVariantMap playerCurrentTimeRecord;
    std::optional<double> playerSeekTime;
    double fps = 0;
    double videoRate = 1.0;
    double videoRateAdjustFactor = 1.0;
    int32_t videoTimeScale = 0;
    double estimatedDataRate = 0;
    double sliderTime = 0;
    double compositionStartTime = 0;
    bool globalTimeIsInMinutes = false;
    double currentVolume = 0;
    bool globalAudioIsMuted = false;
    QString trackType;
    // Seconds of the ready item; 0 without a player or while the item is not ready.
    virtual double duration() const;
    // The range selected on the frames strip; its duration is not above zero when nothing
    // is selected (the strip keeps it; none yet).
    virtual TimeRange currentSelectedTimeRange() const { return TimeRange::zero(); }

    // Colour and working pixel format (chosen at set-up).
    QList<OSType> pixelFormatType{kCVPixelFormatType_32BGRA};
    // Keys VideoColorPrimariesKey, VideoTransferFunctionKey, VideoYCbCrMatrixKey; none:
    // the output allows wide colour and converts nothing.
    std::optional<QVariantMap> colorProperties;
    QString videoBaseColorPrimaries, videoBaseTransferFunction, videoBaseYCbCrMatrix;
    std::shared_ptr<const ColorSpace> videoBaseCGColorSpace;
    bool needsConversionFromHDRTo8Bit = false;
    bool needsProResCompositor = false;
    bool atLeastOneTrackWideColor = false;
    bool osVersionIsAtLeastElCapitan = true;
    bool shouldPropagatePixelBufferAttachments = false;
    bool faceDetectorTracking = false;

    // Work parked until the player item is ready, and one-shot requests.
    bool needsStartVideoTimer = false;
    bool needsAddPlayerItemOutput = false;
    bool needsLoadDocumentStateData = false;
    bool needsUpdateStaticPixelBuffer = false;
    bool needsCompleteSeekToTime = false;
    bool needsCompleteSeekToPreviousTime = false;
    bool needsUpdateTimeForTimelineView = false;
    bool needsCompleteSeekStartFromTimelineView = false, needsCompleteSeekEndFromTimelineView = false;
    bool needsCompleteSeekStartTemporaryFTV = false, needsCompleteSeekEndTemporaryFTV = false;
    bool wantsToMixVideoWithCurrentTimeRange = false;
    bool updateVideoSliderFromImageView = false;
    bool needsTrimFromDocument = false;
    bool videoFramesSetupCompleted = false;
    bool videoPlayerSetupComplete = false;
    bool canUpdateSliders = false;
    bool timeUpdatedAsynchronously = false;
    MediaTime currentJumpTime;
    TimeRange documentTrimTimeRange() const;
    void setDocumentTrimTimeRange(const TimeRange &range);

    // Chain-side records (the chain's own fields are in its section).
    QVariantList pathsArray, masksArray, trackingArray, mixReferences;
    bool pauseUndoRedo = false;
    bool ignoreUpdateStaticBuffer = false;

    // Composition.
    std::shared_ptr<MutableComposition> currentComposition;
    std::shared_ptr<MutableAudioMix> currentAudioMix;
    std::shared_ptr<MutableVideoComposition> currentVideoComposition;
    std::shared_ptr<MutableComposition> modifiedComposition;
    // One entry per composition audio track: {"audioMixParameters" (the input parameters,
    // as std::shared_ptr<MutableAudioMixInputParameters>), "sampleRate", "trackIsTransition"}.
    QVariantList audioTrackIDs;
    QVariantList contextTimeRanges, contextMuteTracks;
    int32_t audioTrackID = 0, transitionAudioTrackID = 0;
    int32_t videoTrackID = 0, transitionVideoTrackID = 0;
    int32_t audioTimeScale = 0;
    double mainAudioTrackSampleRate = 0;
    quint64 mainAudioTrackNumChannels = 0, mainAudioTrackFormatID = 0;
    bool audioNeedsTimeControl = false;
    bool videoIsBlackFrames = false;
    double emptyTrackReplaceTimeOfInsertion = 0;

    // Frames strip.
    QVariantList imagesArray, timesArray, groupsArray;

    // Export.
    quint64 savingCodecType = 0, savingQualityType = 0, assetWriterOutputSizeType = 0, savingColorSpaceType = 0,
            savingAudioQualityType = 0, savingWidthSize = 0, savingHeightSize = 0;
    bool saveWithCurrentTimeRange = false;
    double compositionRate = 0;
    bool assetWriterVideoMarkedAsFinished = false, assetWriterAudioMarkedAsFinished = false;
    bool stopVideoProcessing = false;
    QUrl outputVideoURL;
    qint64 videoCMFrameCount = 0, videoCMInputCount = 0;
    TimeRange savingTimeRange() const;
    void setSavingTimeRange(const TimeRange &range);

    // Voice-over recording and object tracking.
    bool captureSessionOk = false;
    quint64 recordCalls = 0;
    bool isRecordingFrameTracking = false;
    QVariantList trackingRequests;
    MediaTime recordStartTime() const;
    void setRecordStartTime(const MediaTime &time);

    // Window state.
    bool ignoreTimelineMouseMoved = false;
    QVariantList presetsArray;
    DispatchGroupRef presetsGroup;

    // Video and colour-space information.
    static bool verifyColorPrimaries(const QString &name);
    static bool verifyTransferFunction(const QString &name);
    static bool verifyYCbCrMatrix(const QString &name);
    // The label of the medium's colour space, from colorProperties.
    QString getColorSpaceInfoName() const;
    // The label of an untitled project's colour space.
    QString getColorSpaceInfoNameForUntitledDocument() const;
    // The name of a colour-space index (1 to 7); "--" for any other.
    static QString colorSpaceNameForIndex(qint64 index);
    void setupInfoTextFieldForUntitledDocument();
    // The project-settings sheet's check boxes and its confirming button.
    void updateProjectSettingsCheckFrom(QObject *sender = nullptr);
    void updateProjectSettingsCustomSettingsCheckFrom(QObject *sender = nullptr);
    void completeProjectSettingsSetup(QObject *sender = nullptr);

    // Orientation and time labels.
    static AffineTransform affineTransformForOrientation(const AffineTransform &transform, const Size &naturalSize);
    void updateLabelsTimeWithCurrentTime(const MediaTime &time);
    // "HH:mm:ss" of a number of seconds, fractions dropped, hours past 23 kept.
    static QString timeTextForSeconds(double seconds);

    // Opening the medium. The asset key loading gives up after this many seconds.
    double assetLoadingTimeout = 60.0;
    // The second half of setupVideoPlayerWithURL (steps 2 to 4).
    bool prepareVideoForURL(const QUrl &url, const DispatchSemaphoreRef &semaphore);
    void setupLabelsWithStartTime(double startTime, bool update);
    void setupVideoSliderWithTotalTime(const MediaTime &total);
    void setupVideoSliderWithTotalTime(const MediaTime &total, const MediaTime &current);
    void setupAudioSlider();
    void updatePlayerItemObserver();
    void removePlayerItemObserver();
    // Stops a key loading in flight (the window closes).
    void cancelAssetLoading();

    // Player set-up for a loaded asset (main thread); false, with nothing changed, when
    // the asset cannot be played. The completion runs after a true.
    bool setUpPlaybackOfAsset(const std::shared_ptr<Asset> &asset, const QStringList &keys);
    void completePlaybackSetupOfAsset(const std::shared_ptr<Asset> &asset);
    // The periodic time observer's step (every 0.25 s of playing time): slider, labels and
    // the timeline's playhead, only while playing and continueTimeObserver.
    void periodicTimeObserverFired(const MediaTime &time);
    // Attaches the player tap to the parameters unless they have one.
    void addTapProcessorToAudioTrackParameter(const std::shared_ptr<MutableAudioMixInputParameters> &parameters);

    // Player-item video output: makes a new one with the set-up's settings and swaps it in.
    virtual void updatePlayerItemOutput();
    // The output's delegate call: handed to the frame loop.
    void outputMediaDataWillChange(PlayerItemVideoOutput *sender) override;
    // The output's settings, shared by the set-up and updatePlayerItemOutput.
    QVariantMap playerItemOutputSettings() const;

    // Colour decision of the set-up: reads the main video track's tags and depth,
    // decodes its first frame when they are incomplete, and sets pixelFormatType, the
    // compositor variant and the video composition's tags; the colour properties for the
    // output come back (none when the tags stay incomplete).
    std::optional<QVariantMap> setupColorPropertiesForTrack(const std::shared_ptr<Asset> &asset,
                                                            const std::shared_ptr<const AssetTrack> &videoTrack,
                                                            MutableVideoComposition &videoComposition);
    // The colour tags (primaries, transfer, matrix) of the track's first decoded frame;
    // false when no frame could be decoded. Sets videoBaseCGColorSpace and the base tags.
    virtual bool decodeFirstFrameColorTags(const std::shared_ptr<Asset> &asset,
                                           const std::shared_ptr<const AssetTrack> &videoTrack, QString *primaries,
                                           QString *transfer, QString *matrix);

    // Outlets of this section (null: the step that uses one does nothing).
    QPointer<QLabel> videoInfoTextField, additionalVideoInfoTextField, colorSpaceTextField;
    QPointer<QLabel> labelStart, labelEnd, infoTimeTextField;
    // Position and volume sliders: the value in seconds (or 0..1) is kept exactly in the
    // slider's "doubleValue" property, in thousandths on the slider itself.
    QPointer<QSlider> videoSlider, audioSlider, videoRateSlider, globalVolumeTimelineSlider, rgbParadeLightnessSlider;
    QPointer<QAbstractButton> originalPreviewButton, splitPreviewCheck, muteAudioCheck, timeMinutesCheck,
        rgbParadeButton, maskOptionsButton, pathOptionsButton, trackingOptionsButton, trackingHowToUseButton;
    QPointer<QComboBox> adjustmentsPopUp, colorsAndFiltersPopUp, postProductionPopUp;
    QPointer<QAbstractButton> presetsButton, resetButton, reorderButton;
    QPointer<ColoredButton> animateLibraryButton, animateRightViewsButton, animateBottomViewsButton;
    QPointer<QScrollArea> timelineTimesScrollView;
    QPointer<QScrollArea> videoFramesScrollView, videoCompositionScrollView, videoCutScrollView;
    QPointer<QWidget> timelineTimesView, imagesView, audioMeteringView, rgbParadeView;
    QPointer<QAbstractButton> editorCompositionButton;
    QPointer<QLineEdit> editorTextField;
    QPointer<QAbstractButton> duplicateIconButton, duplicateTimeIconButton, trimIconButton, speedIconButton,
        cutIconButton, splitIconButton;
    QPointer<QWidget> recordView, pathRecordView, maskRecordView, trackingRecordView;
    QPointer<QLabel> recordLabel;
    QPointer<QLineEdit> recordTextField;
    QPointer<QWidget> recordWindow;
    QPointer<QAbstractButton> recordOkButton, recordCancelButton;
    QPointer<QWidget> processingWindow, processingCompletedWindow;
    QPointer<QLabel> processingText, processingPercentLabel, gotoTimeLabel;
    QPointer<QLineEdit> presetsTextField, gotoTimeTextField;
    QPointer<QAbstractButton> processingButton, presetAddToFilterChainCheck;
    QPointer<QObject> presetsViewController;

    // The sheet's "use the medium's settings" result (absent until the sheet completes).
    std::optional<bool> projectSettingsWantsCustomSettings;

    // Mirror of the position slider, set on every label update; observers hear of each set.
    void setSliderTime(double value);

    // Neighbours' operations that start-up and the set-up call or register. They do
    // nothing until their subsystems land (each subsystem overrides or replaces them).
    virtual void synchronizeDocumentPresets(const QObject *sender) { (void)sender; }
    virtual void synchronizePasteboardVideo(const QObject *sender) { (void)sender; }
    virtual void synchronizePasteboardFilter(const QObject *sender) { (void)sender; }
    virtual void timelineViewShouldNeedsDisplay() {}
    virtual void timelineScrollViewDidChangeBounds() {}
    virtual void timelineTimesScrollViewDidChangeBounds() {}
    virtual void videoEndedFromNotification();
    virtual void videoJumpedFromNotification();
    virtual void videoFailed();
    virtual void muteAllAudioTracks(bool mute) { (void)mute; }
    virtual void eventHandlerPlayerState();
    virtual void setCurrentTimeFromBrowserView(const QObject *sender) { (void)sender; }
    virtual void loadPreset(const QObject *sender) { (void)sender; }
    virtual void loadPresets() {}
    virtual void previewThumbnails() {}
    virtual bool loadDocumentStateFromURL(const QUrl &url) { (void)url; return false; }
    // The composition controller's main clip (its subsystem has not landed: nothing).
    virtual void setupMainTrackOfCompositionController(const std::shared_ptr<Asset> &asset, const Size &renderSize)
    {
        (void)asset;
        (void)renderSize;
    }

    // Slider values as doubles (see the outlets above).
    static double sliderDoubleValue(const QSlider *slider);
    static void setSliderDoubleValue(QSlider *slider, double value);
    static void setSliderDoubleRange(QSlider *slider, double minimum, double maximum);

signals:
    void viewControlsEnabledChanged();
    // The three observations of the controller's own state, in this order of meaning:
    // the player's rate, the current item's status, the position slider's mirror.
    void playerRateChanged(double rate);
    void playerItemStatusChanged(int status);
    void sliderTimeChanged(double value);

public:

    // ---- Playback: player state (playback/) ----
    // (section owned by the player-state work)

    // Connects the controller's three observations (the player's rate, the current item's
    // status, sliderTime) to their handlers; the player set-up calls it, and repeated
    // calls add nothing.
    void observePlayerState();
    // The handlers. An item turning ready completes the parked work in a fixed order; a
    // rate crossing zero starts or stops playback; both post "playerStateChanged".
    void playerItemStatusDidChange(int status);
    void playerRateDidChange(double rate);
    void sliderTimeDidChange(double value);
    // Player seconds of the current item; 0 without a player.
    virtual double currentTime() const;
    // Playback runs: follows the rate's crossings of zero, written only by the rate handler.
    bool playerIsPlaying = false;
    // An item of this window has been ready to play once: a failure before that is a
    // failed set-up, a failure after it a failed playback the user can recover from.
    bool playerItemWasReady = false;
    // The object tracking's feedback layer over the video (the tracking work sets it).
    QPointer<QWidget> trackingLayer;
    // Neighbours the parked work and the handlers call. They do nothing until their
    // subsystems land (seeking, the timeline cursor, the clip-range hand-over, rectangles).
    virtual void setCurrentTime(double seconds) { (void)seconds; }
    virtual void setCurrentTimeWithPreviousTime(double seconds) { (void)seconds; }
    virtual void updateTimelineCursorWithTime(double seconds) { (void)seconds; }
    virtual void updateVideoMixTimeRange() {}
    virtual void updateCompositingRectForAllFilters() {}
    // The transport buttons; each does nothing without a player. Play/pause stops any
    // rate other than 0 (a fast forward too) and, at the end, starts again from 0; fast
    // forward and rewind step the rate by 2 from 2 or -2, up to the player's limit of 32.
    void playPauseToggle(QObject *sender);
    void fastForward(QObject *sender);
    void rewind(QObject *sender);

private:
    // Pauses, tells the user and logs; once per failed item, the window stays usable.
    void reportPlaybackFailure(const QString &error);
    std::weak_ptr<PlayerItem> m_failureReportedItem;

public:

    // ---- Playback: frame loop, preview step, buffers, effect classes (playback/) --------
    // (section owned by the preview work)

    // Registers the window's effect classes with the filter registry (start-up; every
    // window repeats it and the registry keeps one working entry per name).
    void registerFilterClasses();
    // Makes the preview's display surface inside `videoView` (or, without one, a surface
    // the controller owns): fitted picture, black 1-px border, black shadow of radius 6.
    void setupVideoLayer();

    // Frame timer and pull. The timer runs at 1/fps on the main thread; paused, it stops
    // after the first frame the preview accepted.
    void startVideoTimer();
    void invalidateVideoTimer();
    void updateFrame();
    // The video output's change callback: one ordinary pull.
    void outputMediaDataWillChange();
    // A pull forced through while paused (after seeks and reloads).
    void updateDynamicPixelBuffer();

    // The preview step: runs `buffer` (time `time`, item time) through the active effects
    // and shows it. False only when the surface was not ready and nothing forced the step;
    // the caller then still owns a new buffer. Otherwise a new buffer becomes the held frame.
    bool copyAndDisplayPixelBuffer(const PixelBufferRef &buffer, const MediaTime &time, bool hasNewPixelBuffer,
                                   bool forceEnqueue);
    // Re-renders the held frame through the whole chain (after every chain edit).
    void updateStaticPixelBuffer();
    void clearOriginalPixelBuffer();
    // Makes the held frame an opaque black buffer from the pool.
    void emptyOriginalBuffer();
    void drawRenderedImageWithCIContext(RenderContext &context);
    void verifySplitPixelBuffer();
    void drawRenderedSplitImageWithCIContext(RenderContext &context);

    // Preview buffers and rendering context (player set-up, after `_pixelBufferPool`).
    void setupDrawingPixelBufferWithAsset(const std::shared_ptr<Asset> &asset);
    void coreImageContextForDrawingPixelBufferWithCVPixelBuffer(const PixelBufferRef &buffer);
    // Makes `detector` when missing.
    void coreImageDetector();

    // Where the frame loop meets the player's output and the display surface; virtual so
    // that a test can stand in for either.
    virtual bool outputHasNewPixelBufferForItemTime(const MediaTime &time);
    virtual PixelBufferRef outputCopyPixelBufferForItemTime(const MediaTime &time);
    virtual void outputRequestNotificationOfMediaDataChange(double advanceInterval);
    virtual bool videoLayerIsReadyForMoreMediaData() const;
    // Flushes the surface and enqueues the sample.
    virtual void videoLayerEnqueueSampleBuffer(const std::shared_ptr<SampleBuffer> &sampleBuffer);
    // Centres the window of the preview, makes it key and brings it to the front when it
    // is not visible yet.
    virtual void showWindowForFirstFrame();

    // Neighbours' steps the preview calls. Until their subsystems land these do nothing
    // (tracking refuses every frame).
    virtual bool processTrackingPixelBuffer(const PixelBufferRef &buffer, const MediaTime &time);
    virtual void updateCompositingRectForFilter(Filter *filter);
    virtual void updateCompositingFilterRectsForTimeChangingFilters(const QList<Filter *> &filters);
    virtual void updateCompositingFilterRectsForTimeChanging();
    // Feeds the parade scope with the buffer about to be shown (while its panel is visible).
    virtual void updateRGBParadeWithPixelBuffer(const PixelBufferRef &buffer);

    // Preview pipeline objects; replacing one drops the previous.
    std::shared_ptr<const FormatDescription> _videoInfo;
    std::shared_ptr<PixelBufferPool> _pixelBufferPool;
    PixelBufferRef _originalPixelBuffer;
    PixelBufferRef _drawingPixelBuffer;
    PixelBufferRef _splitPixelBuffer;
    std::shared_ptr<RenderContext> _coreImageContext;
    Image _renderedImage;
    Image _originalCIImage;
    QImage placeholderImage;

    QPointer<SampleBufferDisplayLayer> videoLayer;
    QTimer *videoTimer = nullptr; // child of the controller; null when stopped
    quint64 pixelBufferCount = 0;
    bool needsUpdateDynamicBuffer = false;
    bool needsShowWindow = false;
    bool needsUpdateRectForTimeChanging = false;
    bool needsUpdateCompositingRectWhilePlaying = false;
    // Read by the player's audio tap on the audio thread.
    std::atomic<bool> assetAudioTrackDisabled{false};
    bool forceOriginalImage = false;
    bool splitPreviewAndOriginalImage = false;
    std::shared_ptr<Filter> rgbParadeFilter;
    ObjectValues objectValues;
    QList<UndoFilterRecord> undoFilters;
    std::shared_ptr<Detector> detector;

    // ---- Filter chain: parameter sets and keyframes (chain/) ----------------------------
    // (section owned by the filter-chain work)

    // Keyframe records of all effects of the chain, sorted by time. Main thread only.
    QList<std::shared_ptr<KeyFrame>> filterKeyFrames;
    // How angles of the next captured keyframe turn: 0 upwards through 360, 1 downwards.
    qint64 angleInterpolationDirection = 0;
    // The drawing context shared by the effects that draw text and pictures.
    std::shared_ptr<BitmapContext> cgLayer;
    // Makes sure the context exists with the size truncated to whole pixels; a new size
    // replaces it and hands it to every drawing effect of the chain.
    void createCGLayerWithSize(double width, double height);
    void updateCGLayerForAllFilters();
    void releaseCGLayer();
    // The chain store's panel records, each under a weak reference to its panel view.
    QList<std::pair<QPointer<QWidget>, std::shared_ptr<FilterPanelRecord>>> panelRecords;
    // The record of a panel view; null when it has none.
    std::shared_ptr<FilterPanelRecord> panelRecordForView(const QWidget *view) const;
    // Every live control of every panel whose record drives `key` of `filter`.
    QList<std::pair<QObject *, std::shared_ptr<FilterControlRecord>>> controlsForFilterKey(const Filter *filter,
                                                                                         const QString &key) const;

    // Appends the parameter set of the chain entry at `index` to `dictionary`, its indexes
    // counted from `offset`. Returns the effect's display name, or a null string when
    // nothing was written (no chain, index outside it).
    QString copyFilterParametersAtIndex(qsizetype index, QVariantMap &dictionary, qsizetype offset);
    // True for the filter names of the main effects of companion pairs.
    static bool verifyEqualFilterName(const QString &name);
    // Applies a parameter set to one effect of the chain and to its panel's controls and
    // records; with `isSaving` the controls are neither redrawn nor reselected.
    void updateFilterParametersFromDictionary(const QVariantMap &parameters, Filter *filter, bool isSaving);

    // The undo and redo of a capture: `outgoing` leaves the list and `incoming` takes its
    // place (either may be null: a record appended or removed), then the inverse is registered.
    void undoAddFilterToKeyFrame(const std::shared_ptr<KeyFrame> &outgoing,
                                 const std::shared_ptr<KeyFrame> &incoming);
    // The per-frame keyframe step for one effect (preview NO, export YES).
    void applyKeyFramesToFilter(Filter *filter, const MediaTime &time, bool isSaving);
    // Blends the effect's values between two keyframes' sets, driven by its panel's controls.
    void interpolateFilterParametersFromDictionary(const QVariantMap &from, const QVariantMap &to, Filter *filter,
                                                   double startTime, double endTime, double currentTime,
                                                   qint64 angleDirection, bool isSaving, bool isInitialValue);

    // The document's undo manager (null without a document).
    virtual UndoManager *undoManager() const;
    // The player's current time for a keyframe capture.
    virtual MediaTime keyFrameCurrentTime() const;

    // Neighbours the parameter sets rely on: the panels' fade fields and the filter-times
    // rows (chain editing), and the stored forms of paths and masks (project files). Their
    // owners replace these small defaults.
    virtual void updateFilterTransitionsForFilter(Filter *filter, const QVariantList &parameters);
    virtual void updateFilterAssetNameForFilter(Filter *filter);
    virtual QVariantMap convertPathArrayToDocumentDataForFilter(Filter *filter);
    virtual QVariantMap convertMaskArrayToDocumentDataForFilter(Filter *filter);
    virtual void loadPathArrayFromDocumentData(const QVariantMap &path, Filter *filter);
    virtual void loadMaskArrayFromDocumentData(const QVariantMap &mask, Filter *filter);

    // ---- Neighbours and outlets ---------------------------------------------------------

    QPointer<VideoCompositionController> videoCompositionController;
    QPointer<CutCompositionController> cutCompositionController;
    QPointer<LibraryBrowserController> libraryController;
    QPointer<ImageBrowserController> imagesBrowserController;
    QPointer<TimelineView> timelineView;
    QPointer<FilterTimesView> filterTimesView;

    QPointer<QWidget> videoTitleView, videoView, videoControlsView;
    QPointer<QWidget> timelineBackgroundView, timelineBackgroundLeftView, audioMeteringBackgroundView;
    QPointer<QScrollArea> timelineScrollView;
    QPointer<QSlider> timelineVerticalZoomSlider;
    QPointer<QAbstractButton> timelineButton;
    QPointer<QWidget> filtersTitleView;
    QPointer<QScrollArea> filterTimesScrollView, scrollViewInWindow;
    QPointer<QWidget> filtersPopUpView, filtersArrayView, videoFrameRateView, libraryTitleView, libraryView;
    QPointer<QScrollArea> scrollView, libraryScrollView;
    QPointer<PlayPauseButton> playPauseButton, fastForwardButton, rewindButton;
    QPointer<QWidget> presetsWindow, gotoTimePopover, rgbParadePanel;

    QPointer<QDialog> projectSettingsWindow, importingVideoWindow;
    QPointer<QCheckBox> projectSettingsAsPreferencesCheck, projectSettingsWantsCustomSettingsCheck;
    QPointer<QLineEdit> projectsSettingsFPSTextField, projectsSettingsWidthTextField, projectsSettingsHeightTextField;
    QPointer<QWidget> projectsSettingsColorWell;
    QPointer<QComboBox> projectSettingsColorSpacePopUpButton;

    // The vertical zoom of the timeline as a fraction (the slider shows hundredths).
    double timelineVerticalZoomValue() const;
    void setTimelineVerticalZoomValue(double value);

protected:
    void setHasPlayer(bool hasPlayer) { m_hasPlayer = hasPlayer; }
    void setAssetURL(const QUrl &url);
    // The asset for the medium at `url` (null when the path is not a regular file).
    virtual std::shared_ptr<Asset> assetWithURL(const QUrl &url) const;

private:
    // The main-thread continuation of the key loading (the semaphore is the caller's).
    void finishAssetLoading(const std::shared_ptr<Asset> &asset);
    // Disables the item's tracks whose source is missing or has no valid duration.
    static void disableTracksWithoutSource(PlayerItem &item);

private:
    mutable std::mutex m_mutex;
    QString m_setupFailureReason;
    QByteArray m_playerBookmarkData;
    std::atomic<bool> m_hasPlayer{false};
    QUrl m_assetURL;
    // Values read whole from other threads (see their accessors).
    mutable std::mutex m_valueLock;
    Size m_trackSize, m_renderSize;
    TimeRange m_documentTrimTimeRange = TimeRange::zero();
    TimeRange m_savingTimeRange = TimeRange::zero();
    MediaTime m_recordStartTime = MediaTime::zero();
    // The asset whose keys are loading, so that a closing window can stop it.
    std::shared_ptr<Asset> m_loadingAsset;
    // The player tap reads the controller's flags only while this token lives.
    std::shared_ptr<int> m_tapOwner = std::make_shared<int>(0);
};
