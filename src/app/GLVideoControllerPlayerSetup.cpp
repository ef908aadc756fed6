// The player set-up for a loaded asset: player, composition, audio mix with the player
// tap, video composition and its colour handling, player item and its video output,
// periodic observer, labels; then the completion that makes the preview buffers, starts
// the frame timer and queues a project's state.

#include "app/GLVideoController.h"

#include "composition/CutCompositionController.h"
#include "app/Document.h"
#include "controls/PlayPauseButton.h"
#include "timeline/TimelineTimesView.h"
#include "timeline/TimelineView.h"
#include "composition/VideoCompositionController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SinglePrecision.h"
#include "platform/image/Filter.h"
#include "platform/image/Image.h"
#include "platform/image/PixelBufferPool.h"
#include "platform/image/RenderContext.h"
#include "platform/media/AVSettings.h"
#include "platform/media/AssetReaderOutputSettings.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/MutableVideoCompositionInstruction.h"
#include "platform/media/MutableVideoCompositionLayerInstruction.h"
#include "platform/media/PixelBufferAttributes.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerItemVideoOutput.h"
#include "model/GLVideoCompositorTables.h"
#include "playback/PlaybackEngine.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QLabel>
#include <QSlider>

#include <cmath>

namespace {

QString failedReason()
{
    return GLVideoController::tr("The file could not be read.");
}

double secondsOf(const MediaTime &time)
{
    return time.isNumeric() ? time.seconds() : 0.0;
}

} // namespace

double GLVideoController::playerRate() const { return m_playback->playerRate(); }

void GLVideoController::pausePlayer() { m_playback->pausePlayer(); }

bool GLVideoController::playerItemIsReadyToPlay() const { return m_playback->playerItemIsReadyToPlay(); }

double GLVideoController::playerCurrentTime() const { return m_playback->playerCurrentTime(); }

// What the set-up's steps hand on: the medium, its main tracks and range, the sizes of
// step 7, the colour properties and the video output.
struct GLVideoController::PlaybackSetUp
{
    std::shared_ptr<Asset> asset;
    std::vector<AssetTrackRef> videoTracks;
    AssetTrackRef V, A;
    TimeRange wholeRange;
    bool customFPS = false, customSize = false;
    // The natural size, S the display size, R and N their render-side sizes.
    Size natural, S, R, N;
    std::optional<QVariantMap> C;
    PlayerItemVideoOutputRef output;
};

bool GLVideoController::setUpPlaybackOfAsset(const std::shared_ptr<Asset> &asset, const QStringList &keys)
{
    PlaybackSetUp setUp;
    setUp.asset = asset;
    if (!checkAssetForPlayback(setUp, keys))
        return false;
    createPlayerWithObservations();
    readMainTrackTiming(setUp);
    computePlaybackSizes(setUp);
    buildPlaybackCompositions(setUp);
    buildPlaybackVideoComposition(setUp);
    createPlaybackItem(setUp);
    observePlaybackItemAndTime();
    resetTransportControls(setUp);
    showMediumInformation(setUp);
    setHasPlayer(true);
    return true;
}

bool GLVideoController::checkAssetForPlayback(PlaybackSetUp &setUp, const QStringList &keys)
{
    // 1. Checks; nothing changes before they pass. A key still loading (a load given up)
    // counts as failed: reading its value would block the main thread.
    const std::shared_ptr<Asset> &asset = setUp.asset;
    if (!asset) {
        setSetupFailureReason(failedReason());
        return false;
    }
    for (const QString &key : keys) {
        if (asset->statusOfValueForKey(key) != Asset::KeyValueStatus::Loaded) {
            setSetupFailureReason(failedReason());
            return false;
        }
    }
    if (!asset->playable()) {
        setSetupFailureReason(failedReason());
        return false;
    }
    if (asset->hasProtectedContent()) {
        setSetupFailureReason(tr("The medium is protected."));
        return false;
    }
    setUp.videoTracks = asset->tracksWithMediaType(MediaTypeVideo);
    if (setUp.videoTracks.empty()) {
        setSetupFailureReason(tr("The medium has no video track."));
        return false;
    }
    return true;
}

void GLVideoController::createPlayerWithObservations()
{
    // 2. Player and the controller's own observations (one signal each).
    playback().playerRef = std::make_shared<Player>();
    connect(playback().playerRef.get(), &Player::rateChanged, this, &GLVideoController::playerRateChanged);
    connect(playback().playerRef.get(), &Player::currentItemStatusChanged, this,
            &GLVideoController::playerItemStatusChanged);
    observePlayerState();
    playback().observerAdded = true;
}

void GLVideoController::readMainTrackTiming(PlaybackSetUp &setUp)
{
    // 3. Tracks.
    setUp.V = setUp.videoTracks.front();
    const AssetTrackRef &V = setUp.V;
    const std::shared_ptr<Asset> &asset = setUp.asset;
    const std::vector<AssetTrackRef> audioTracks = asset->tracksWithMediaType(MediaTypeAudio);
    setUp.A = audioTracks.empty() ? nullptr : audioTracks.front();
    const MediaTime assetDuration = asset->duration();
    setUp.wholeRange = TimeRange::make(MediaTime::zero(), assetDuration);

    // 4, 5. Rate and time scale.
    playback().fps = V->nominalFrameRate() > 0 ? double(V->nominalFrameRate()) : 30.0;
    setUp.customFPS = projectSettings().preferencesWantsCustomSettings && projectSettings().preferencesFPS && *projectSettings().preferencesFPS > 0;
    if (setUp.customFPS)
        playback().fps = *projectSettings().preferencesFPS;
    playback().videoTimeScale = V->naturalTimeScale();
    playback().estimatedDataRate = V->estimatedDataRate();

    // 6. The player time record.
    playback().playerCurrentTimeRecord = QVariantMap{
        {QStringLiteral("playerCurrentTimeValue"), 0.0},
        {QStringLiteral("playerCurrentTimeIsValid"), true},
        {QStringLiteral("playerCurrentTimeLocked"), false},
        {QStringLiteral("playerCurrentTimeIgnoreContext"), false},
        {QStringLiteral("playerCurrentTimeFromDocument"), false},
        {QStringLiteral("playerCurrentDocumentTimeValue"), 0.0},
    };
    playback().phase.needsCompleteSeekToPreviousTime = false;
    playback().playerSeekTime.reset();
    playback().phase.needsCompleteSeekToTime = false;
}

void GLVideoController::computePlaybackSizes(PlaybackSetUp &setUp)
{
    // 7. Sizes: S the display size, Z the size in force, R and N their render-side sizes.
    const AssetTrackRef &V = setUp.V;
    setUp.natural = V->naturalSize();
    const Size &natural = setUp.natural;
    const Size turned = V->preferredTransform().applyToSize(natural);
    setUp.S = Size{std::abs(turned.width), std::abs(turned.height)};
    const Size &S = setUp.S;
    setUp.customSize = projectSettings().preferencesWantsCustomSettings && projectSettings().preferencesWidth && projectSettings().preferencesHeight
        && *projectSettings().preferencesWidth != 0 && *projectSettings().preferencesHeight != 0;
    const Size Z = setUp.customSize ? Size{double(*projectSettings().preferencesWidth), double(*projectSettings().preferencesHeight)} : S;
    setTrackSize(resizeVideoToSize(playback().maxPreviewSize, Z));
    playback().currentPreviewSize = trackSize();
    playback().currentSavingSize = Size{};
    setUp.R = resizeVideoToSize(playback().maxSavingSize, Z);
    setUp.N = resizeVideoToSize(playback().maxSavingSize, S);
    const Size &R = setUp.R;
    const double renderArea = R.width * R.height;
    playback().previewScaling = renderArea > 0
        ? std::sqrt(playback().currentPreviewSize.width * playback().currentPreviewSize.height / renderArea)
        : 1.0;
}

void GLVideoController::buildPlaybackCompositions(PlaybackSetUp &setUp)
{
    // 8, 9. The compositions, with the main video.
    const AssetTrackRef &V = setUp.V, &A = setUp.A;
    const TimeRange &wholeRange = setUp.wholeRange;
    playback().currentComposition = MutableComposition::composition();
    playback().currentAudioMix = MutableAudioMix::audioMix();
    const MutableCompositionTrackRef compositionVideo =
        playback().currentComposition->addMutableTrackWithMediaType(MediaTypeVideo);
    compositionVideo->insertTimeRange(wholeRange, V, MediaTime::zero());
    playback().videoTrackID = compositionVideo->trackID();
    playback().transitionVideoTrackID = -1;
    playback().transitionAudioTrackID = -1;
    playback().playerAssetRef = MutableComposition::composition();
    playback()
        .playerAssetRef->addMutableTrackWithMediaType(MediaTypeVideo)
        ->insertTimeRange(wholeRange, V, MediaTime::zero());

    // 10, 11. Every medium has one audio track (an empty range without sound), carrying
    // the player tap at full gain.
    const MutableCompositionTrackRef compositionAudio =
        playback().currentComposition->addMutableTrackWithMediaType(MediaTypeAudio);
    if (A)
        compositionAudio->insertTimeRange(wholeRange, A, MediaTime::zero());
    else
        compositionAudio->insertEmptyTimeRange(wholeRange);
    playback().audioTrackID = compositionAudio->trackID();
    const MutableAudioMixInputParametersRef parameters =
        MutableAudioMixInputParameters::audioMixInputParametersWithTrack(compositionAudio);
    parameters->setVolume(1.0f, MediaTime::zero());
    addTapProcessorToAudioTrackParameter(parameters);
    if (!setPlayerTapGain(parameters->audioTapProcessor(), 1.0))
        qWarning("No audio tap for the main audio track: it plays at the mix volume and global volume changes skip it.");
    playback().currentAudioMix->setInputParameters({parameters});

    // 12.
    playback().currentVolume = 1.0;
    playback().globalAudioIsMuted = false;
    playback().splitPreviewAndOriginalImage = false;
    setGlobalTimeIsInMinutes(true);

    // 13. Main audio facts.
    playback().mainAudioTrackSampleRate = 44100.0;
    playback().mainAudioTrackNumChannels = 0;
    playback().mainAudioTrackFormatID = 0;
    playback().audioTimeScale = 44100;
    if (A) {
        const std::vector<FormatDescriptionRef> descriptions = A->formatDescriptions();
        if (!descriptions.empty() && descriptions.front()) {
            const AudioStreamBasicDescription &asbd = descriptions.front()->streamBasicDescription();
            playback().mainAudioTrackSampleRate = asbd.mSampleRate > 0 ? asbd.mSampleRate : 44100.0;
            playback().mainAudioTrackNumChannels = asbd.mChannelsPerFrame;
            playback().mainAudioTrackFormatID = asbd.mFormatID;
        }
        playback().audioTimeScale = A->naturalTimeScale();
    }
    setPlayerTapTrackSampleRate(parameters->audioTapProcessor(), playback().mainAudioTrackSampleRate);
    playback().audioTrackIDs.append(QVariantMap{
        {QStringLiteral("audioMixParameters"), QVariant::fromValue(parameters)},
        {QStringLiteral("sampleRate"), playback().mainAudioTrackSampleRate},
        {QStringLiteral("trackIsTransition"), false},
    });

    // 14.
    const MutableCompositionTrackRef assetAudio =
        playback().playerAssetRef->addMutableTrackWithMediaType(MediaTypeAudio);
    if (A)
        assetAudio->insertTimeRange(wholeRange, A, MediaTime::zero());
    else
        assetAudio->insertEmptyTimeRange(wholeRange);
}

void GLVideoController::buildPlaybackVideoComposition(PlaybackSetUp &setUp)
{
    // 15. Video composition.
    const std::shared_ptr<Asset> &asset = setUp.asset;
    const AssetTrackRef &V = setUp.V;
    const Size &R = setUp.R, &N = setUp.N, &natural = setUp.natural;
    const bool customSize = setUp.customSize;
    playback().currentVideoComposition = MutableVideoComposition::videoCompositionWithPropertiesOfAsset(asset);
    if (customSize)
        playback().currentVideoComposition->setRenderSize(R);
    if (setUp.customFPS) {
        playback().currentVideoComposition->setFrameDuration(MediaTime::makeWithSeconds(
            1.0 / *projectSettings().preferencesFPS, playback().videoTimeScale > 0 ? playback().videoTimeScale : 600));
        // The composition keeps that rate instead of following the source's frame times.
        playback().currentVideoComposition->setSourceTrackIDForFrameTiming(kPersistentTrackID_Invalid);
    }
    setRenderSize(playback().currentVideoComposition->renderSize());

    // 16, 17. Colour, then the video output (attached once the item exists and is ready).
    setUp.C = setupColorPropertiesForTrack(asset, V, *playback().currentVideoComposition);
    playback().colorProperties = setUp.C;
    setUp.output = PlayerItemVideoOutput::outputWithOutputSettings(playerItemOutputSettings());
    setUp.output->setDelegate(m_playback.get());

    // 18, 19, 20. The layer instruction: upright, and aspect-fit and centred in a custom frame.
    const MutableVideoCompositionLayerInstructionRef layer =
        MutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(
            playback().videoTrackID);
    AffineTransform T = affineTransformForOrientation(V->preferredTransform(), natural);
    if (customSize && N.width > 0 && N.height > 0) {
        const double s = std::min(R.width / N.width, R.height / N.height);
        T = T.concatenating(AffineTransform::makeScale(s, s))
                .concatenating(AffineTransform::makeTranslation((R.width - N.width * s) / 2,
                                                                (R.height - N.height * s) / 2));
    }
    layer->setTransform(T, MediaTime::zero());
    Color background = Color::black();
    if (projectSettings().preferencesWantsCustomSettings && projectSettings().preferencesColor.isValid()) {
        const QColor rgb = projectSettings().preferencesColor.toRgb();
        background = Color(rgb.redF(), rgb.greenF(), rgb.blueF(), 1.0);
    }
    const MutableVideoCompositionInstructionRef instruction =
        MutableVideoCompositionInstruction::videoCompositionInstruction();
    instruction->setTimeRange(setUp.wholeRange);
    instruction->setLayerInstructions({layer});
    instruction->setBackgroundColor(background);
    playback().currentVideoComposition->setInstructions({instruction});
}

void GLVideoController::createPlaybackItem(PlaybackSetUp &setUp)
{
    // 21. The main clip of the clip list (the composition controller's), for the render size.
    if (videoCompositionController()) {
        videoCompositionController()->setMainTrackRenderSize(renderSize());
        videoCompositionController()->setupMainTrackWithAsset(setUp.asset);
        publishPlayerTapClips();
    }
    // 22. Positions chosen on the clip strip and on the cut editor's strip seek.
    observeTimeFromBrowserViews();

    // 23. The player item (copies of the composition, its mix with the taps and the video
    // composition; the reload makes its items the same way).
    const PlayerItemRef item = playerItemForCurrentComposition();
    const MediaTime itemDuration =
        item->duration().isNumeric() ? item->duration() : playback().currentComposition->duration();
    setupVideoSliderWithTotalTime(itemDuration);
    setupAudioSlider();
    playback().playerRef->replaceCurrentItemWithPlayerItem(item);

    // 24.
    const bool ready = item->status() == PlayerItem::StatusReadyToPlay;
    if (ready)
        item->addOutput(setUp.output);
    playback().phase.needsAddPlayerItemOutput = !ready;
    playback().playerOutput = setUp.output;
}

void GLVideoController::observePlaybackItemAndTime()
{
    // 25. Item notifications; the controller's own state changes; preset choices.
    updatePlayerItemObserver();
    NotificationCenter &center = NotificationCenter::defaultCenter();
    QPointer<GLVideoController> self(this);
    center.addObserver(this, QStringLiteral("playerStateChanged"), this, [self](const Notification &) {
        if (self)
            self->eventHandlerPlayerState();
    });
    if (presetsViewController()) {
        center.addObserver(this, QStringLiteral("presetsViewSelectionDidChange"), presetsViewController(),
                           [self](const Notification &n) {
                               if (self)
                                   self->loadPreset(n.object);
                           });
    }

    // 26, 27. Labels from 0; the periodic observer, four times a second of playing time.
    setupLabelsWithStartTime(0.0, true);
    playback().timeObserverToken = playback().playerRef->addPeriodicTimeObserverForInterval(
        MediaTime::make(1, 4), nullptr, [self](const MediaTime &time) {
            if (self)
                self->periodicTimeObserverFired(time);
        });
}

void GLVideoController::resetTransportControls(const PlaybackSetUp &setUp)
{
    // 28, 29.
    playback().videoEnded = false;
    playback().forceOriginalImage = false;
    setAssetURL(setUp.asset->URL());
    playback().trackType = QFileInfo(setUp.asset->URL().toLocalFile()).suffix();
    if (playPauseButton()) {
        playPauseButton()->setIsPause(true);
        playPauseButton()->setIsPlay(false);
        playPauseButton()->update();
    }
    if (fastForwardButton()) {
        fastForwardButton()->setIsFastForward(true);
        fastForwardButton()->update();
    }
    if (rewindButton()) {
        rewindButton()->setIsRewind(true);
        rewindButton()->update();
    }
    setLibraryViewIsHidden(false);
}

void GLVideoController::showMediumInformation(const PlaybackSetUp &setUp)
{
    // 30. Labels of size, rate and colour space.
    const Size labelSize = setUp.customSize ? setUp.R : setUp.S;
    const QString extension = QFileInfo(setUp.asset->URL().toLocalFile()).suffix();
    if (videoInfoTextField()) {
        videoInfoTextField()->setText(QString::asprintf("%ld x %ld , ", long(labelSize.width), long(labelSize.height))
                                    + (extension.isEmpty() ? QStringLiteral("--") : extension));
    }
    if (additionalVideoInfoTextField())
        additionalVideoInfoTextField()->setText(
            QString::asprintf("%.2f fps , %.1f Hz", playback().fps, playback().mainAudioTrackSampleRate));
    if (colorSpaceTextField())
        colorSpaceTextField()->setText(setUp.C ? getColorSpaceInfoName() : QString());
}

void GLVideoController::periodicTimeObserverFired(const MediaTime &time)
{
    if (!playback().continueTimeObserver || !isPlaying())
        return;
    setSliderDoubleValue(videoSlider(), roundedToSingle(secondsOf(time)));
    updateLabelsTimeWithCurrentTime(time);
    setTimelinePlayheadTime(secondsOf(time));
    if (timelineButton() && timelineButton()->isChecked() && timelineButton()->isEnabled() && !controllerIsWorking()) {
        if (timelineView())
            timelineView()->update();
        if (timelineTimesView())
            timelineTimesView()->update();
    }
}

void GLVideoController::completePlaybackSetupOfAsset(const std::shared_ptr<Asset> &asset)
{
    // 1, 2. The preview buffers and the rendering context. The drawing buffers come from the
    // player's own pools, shared with its pipelines, so a buffer one lets go of is the next
    // the other is given.
    const Size preview = playback().currentPreviewSize;
    const OSType format = playback().pixelFormatType.isEmpty() ? kCVPixelFormatType_32BGRA : playback().pixelFormatType.first();
    playback()._pixelBufferPool =
        playback().playerRef ? playback().playerRef->pixelBufferPools()->poolFor(format, int(preview.width), int(preview.height))
                             : PixelBufferPool::create(format, int(preview.width), int(preview.height));
    setupDrawingPixelBufferWithAsset(asset);
    coreImageContextForDrawingPixelBufferWithCVPixelBuffer(playback()._drawingPixelBuffer);

    const PlayerItemRef item = playback().playerRef ? playback().playerRef->currentItem() : nullptr;
    // 3. A compositor of the GLVideoCompositor family starts with empty transition tables.
    if (item) {
        if (auto *tables = dynamic_cast<GLVideoCompositorTables *>(item->customVideoCompositor().get())) {
            tables->setTransitionTableSlot(std::make_shared<TransitionTableSlot>());
            tables->setLayerContext(playback()._coreImageContext);
        }
    }

    // 4, 5, 6.
    playback().phase.needsTrimFromDocument = false;
    playback().phase.videoFramesSetupCompleted = false;
    setDocumentTrimTimeRange(TimeRange::make(
        MediaTime::zero(), playback().playerAssetRef ? playback().playerAssetRef->duration() : MediaTime::zero()));
    if (!videoURLIsFromDocument())
        previewThumbnails();
    playback().phase.needsUpdateDynamicBuffer = false;
    playback().phase.needsLoadDocumentStateData = false;
    playback().phase.needsUpdateStaticPixelBuffer = false;
    playback().phase.needsUpdateRectForTimeChanging = false;

    // 7. A project's saved state: now (after a zero delay) or once the item is ready.
    const bool ready = item && item->status() == PlayerItem::StatusReadyToPlay;
    if (!ready) {
        playback().phase.needsLoadDocumentStateData = true;
    } else if (videoURLIsFromDocument()) {
        QPointer<GLVideoController> self(this);
        RunLoop::performAfterDelay(this, QStringLiteral("loadDocumentStateFromURL:"), [self] {
            if (self)
                self->loadDocumentStateFromURL(self->document() ? self->document()->fileURL() : QUrl());
        }, 0.0);
    }

    // 8, 9, 10.
    loadPresets();
    if (ready) {
        startVideoTimer();
        playback().phase.needsStartVideoTimer = false;
    } else {
        playback().phase.needsStartVideoTimer = true;
    }
    playback().phase.needsShowWindow = true;
    setupTooltips();
    playback().phase.videoPlayerSetupComplete = true;
}

