// The player set-up for a loaded asset: player, composition, audio mix with the player
// tap, video composition and its colour handling, player item and its video output,
// periodic observer, labels; then the completion that makes the preview buffers, starts
// the frame timer and queues a project's state.

#include "playback/PlayerSetup.h"
#include "model/WindowActivity.h"

#include "controls/PlayPauseButton.h"
#include "controls/SliderDoubleValue.h"
#include "model/GLVideoCompositorTables.h"
#include "model/OrientationTransform.h"
#include "model/ProjectSettings.h"
#include "model/TimeDisplayMode.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SinglePrecision.h"
#include "platform/image/PixelBufferPool.h"
#include "platform/image/PixelBufferPoolSet.h"
#include "platform/media/AVSettings.h"
#include "platform/media/Asset.h"
#include "platform/media/AssetTrack.h"
#include "platform/media/FormatDescription.h"
#include "platform/media/MutableAudioMix.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/MutableComposition.h"
#include "platform/media/MutableVideoComposition.h"
#include "platform/media/MutableVideoCompositionInstruction.h"
#include "platform/media/MutableVideoCompositionLayerInstruction.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerItemVideoOutput.h"
#include "playback/PlaybackEngine.h"
#include "playback/PreviewSource.h"
#include "playback/PlaybackWindow.h"
#include "playback/PlayerColourSetup.h"
#include "playback/PlayerInformation.h"
#include "playback/PlayerNeighbours.h"
#include "playback/PlayerStateFollower.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace playersetup {

// The window's texts, in the window controller's translation context.
QString tr(const char *text)
{
    return QCoreApplication::translate("GLVideoController", text);
}

QString failedReason()
{
    return tr("The file could not be read.");
}

double secondsOf(const MediaTime &time)
{
    return time.isNumeric() ? time.seconds() : 0.0;
}

} // namespace playersetup

// What the set-up's steps hand on: the medium, its main tracks and range, the sizes of
// step 7, the colour properties and the video output.
struct PlayerSetup::PlaybackSetUp
{
    std::shared_ptr<Asset> asset;
    std::vector<AssetTrackRef> videoTracks;
    AssetTrackRef V, A;
    TimeRange wholeRange;
    bool customSize = false;
    // The natural size, S the display size, R and N their render-side sizes.
    Size natural, S, R, N;
    std::optional<QVariantMap> C;
    PlayerItemVideoOutputRef output;
    // What the playback adopts once the video composition is made.
    PlayerSetupResult result;
};

PlayerSetup::PlayerSetup(PlaybackEngine &playback, const ProjectSettings &settings,
                         TimeDisplayMode &mode, const WindowActivity &activity, PlayerStateFollower *follower,
                         QObject &window, PlayerNeighbours &host,
                         FirstFrameTagReader *tagReader)
    : m_playback(playback), m_settings(settings), m_mode(mode), m_activity(activity), m_follower(follower), m_window(window), m_host(host),
      m_tagReader(tagReader)
{
}

Size PlayerSetup::resizeVideoToSize(const Size &target, const Size &source)
{
    const double targetArea = target.width * target.height;
    const double sourceArea = source.width * source.height;
    if (!(sourceArea > targetArea) || !(sourceArea > 0))
        return source;
    const double scale = std::sqrt(targetArea / sourceArea);
    return {std::round(source.width * scale), std::round(source.height * scale)};
}

bool PlayerSetup::setUpPlaybackOfAsset(const std::shared_ptr<Asset> &asset, const QStringList &keys)
{
    PlaybackSetUp setUp;
    setUp.asset = asset;
    m_playback.enterPhase(PlaybackPhase::SettingUp);
    if (const QString failure = checkAssetForPlayback(setUp, keys); !failure.isEmpty()) {
        m_playback.setPending(PlaybackJob::PlayOnceSetUp, false);
        m_playback.setSetupFailureReason(failure);
        m_playback.enterPhase(PlaybackPhase::NoMedium);
        return false;
    }
    createPlayerWithObservations(setUp);
    readMainTrackTiming(setUp);
    computePlaybackSizes(setUp);
    buildPlaybackCompositions(setUp);
    buildPlaybackVideoComposition(setUp);
    m_playback.adoptPlayerSetup(std::move(setUp.result));
    decidePlaybackColour(setUp);
    createPlaybackItem(setUp);
    observePlaybackItemAndTime();
    resetTransportControls();
    showMediumInformation(setUp);
    m_host.playerSetUp(setUp.asset->URL());
    // Play pressed while the medium opened.
    if (m_playback.takePending(PlaybackJob::PlayOnceSetUp))
        m_playback.play();
    return true;
}

QString PlayerSetup::checkAssetForPlayback(PlaybackSetUp &setUp, const QStringList &keys)
{
    // 1. Checks; nothing changes before they pass. A key still loading (a load given up)
    // counts as failed: reading its value would block the main thread.
    const std::shared_ptr<Asset> &asset = setUp.asset;
    if (!asset)
        return playersetup::failedReason();
    for (const QString &key : keys) {
        if (asset->statusOfValueForKey(key) != Asset::KeyValueStatus::Loaded)
            return playersetup::failedReason();
    }
    if (!asset->playable())
        return playersetup::failedReason();
    if (asset->hasProtectedContent())
        return playersetup::tr("The medium is protected.");
    setUp.videoTracks = asset->tracksWithMediaType(MediaTypeVideo);
    if (setUp.videoTracks.empty())
        return playersetup::tr("The medium has no video track.");
    return QString();
}

void PlayerSetup::createPlayerWithObservations(PlaybackSetUp &setUp)
{
    // 2. Player, followed by the player's state follower.
    setUp.result.player = std::make_shared<Player>();
    if (m_follower)
        m_follower->followPlayer(*setUp.result.player);
}

void PlayerSetup::readMainTrackTiming(PlaybackSetUp &setUp)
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
    PlayerSetupResult &result = setUp.result;
    result.medium.fps = V->nominalFrameRate() > 0 ? double(V->nominalFrameRate()) : 30.0;
    if (m_settings.preferencesWantsCustomSettings && m_settings.preferencesFPS && *m_settings.preferencesFPS > 0)
        result.medium.fps = *m_settings.preferencesFPS;
    result.medium.videoTimeScale = V->naturalTimeScale();
    result.medium.estimatedDataRate = V->estimatedDataRate();
    result.medium.trackType = QFileInfo(asset->URL().toLocalFile()).suffix();
    // 6. The player time record starts from zero when the playback adopts the set-up.
}

void PlayerSetup::computePlaybackSizes(PlaybackSetUp &setUp)
{
    // 7. Sizes: S the display size, Z the size in force, R and N their render-side sizes.
    const AssetTrackRef &V = setUp.V;
    setUp.natural = V->naturalSize();
    const Size &natural = setUp.natural;
    const Size turned = V->preferredTransform().applyToSize(natural);
    setUp.S = Size{std::abs(turned.width), std::abs(turned.height)};
    const Size &S = setUp.S;
    setUp.customSize = m_settings.preferencesWantsCustomSettings && m_settings.preferencesWidth && m_settings.preferencesHeight
        && *m_settings.preferencesWidth != 0 && *m_settings.preferencesHeight != 0;
    const Size Z = setUp.customSize ? Size{double(*m_settings.preferencesWidth), double(*m_settings.preferencesHeight)} : S;
    PlayerSetupResult &result = setUp.result;
    result.sizes.track = resizeVideoToSize(m_playback.sizes().maxPreviewSize, Z);
    setUp.R = resizeVideoToSize(m_playback.sizes().maxSavingSize, Z);
    setUp.N = resizeVideoToSize(m_playback.sizes().maxSavingSize, S);
    const Size &R = setUp.R;
    const double renderArea = R.width * R.height;
    const Size &preview = result.sizes.track;
    result.previewScaling = renderArea > 0 ? std::sqrt(preview.width * preview.height / renderArea) : 1.0;
}

void PlayerSetup::buildPlaybackCompositions(PlaybackSetUp &setUp)
{
    // 8, 9. The compositions, with the main video.
    const AssetTrackRef &V = setUp.V, &A = setUp.A;
    const TimeRange &wholeRange = setUp.wholeRange;
    PlayerSetupResult &result = setUp.result;
    result.played.composition = MutableComposition::composition();
    result.played.audioMix = MutableAudioMix::audioMix();
    const MutableCompositionTrackRef compositionVideo =
        result.played.composition->addMutableTrackWithMediaType(MediaTypeVideo);
    compositionVideo->insertTimeRange(wholeRange, V, MediaTime::zero());
    result.played.videoTrackID = compositionVideo->trackID();
    result.played.playerAsset = MutableComposition::composition();
    result.played.playerAsset->addMutableTrackWithMediaType(MediaTypeVideo)->insertTimeRange(wholeRange, V, MediaTime::zero());

    // 13. Main audio facts.
    if (A) {
        const std::vector<FormatDescriptionRef> descriptions = A->formatDescriptions();
        if (!descriptions.empty() && descriptions.front()) {
            const AudioStreamBasicDescription &asbd = descriptions.front()->streamBasicDescription();
            result.medium.mainAudioTrackSampleRate = asbd.mSampleRate > 0 ? asbd.mSampleRate : 44100.0;
            result.medium.mainAudioTrackNumChannels = asbd.mChannelsPerFrame;
            result.medium.mainAudioTrackFormatID = asbd.mFormatID;
        }
        result.medium.audioTimeScale = A->naturalTimeScale();
    }

    // 10, 11. Every medium has one audio track (an empty range without sound), carrying
    // the player tap at full gain for the track's sample rate.
    const MutableCompositionTrackRef compositionAudio = result.played.composition->addMutableTrackWithMediaType(MediaTypeAudio);
    if (A)
        compositionAudio->insertTimeRange(wholeRange, A, MediaTime::zero());
    else
        compositionAudio->insertEmptyTimeRange(wholeRange);
    result.played.audioTrackID = compositionAudio->trackID();
    const MutableAudioMixInputParametersRef parameters =
        MutableAudioMixInputParameters::audioMixInputParametersWithTrack(compositionAudio);
    parameters->setVolume(1.0f, MediaTime::zero());
    if (!m_host.attachMainTap(parameters, result.medium.mainAudioTrackSampleRate))
        qWarning("No audio tap for the main audio track: it plays at the mix volume and global volume changes skip it.");
    result.played.audioMix->setInputParameters({parameters});

    // 12. The volume, mute and split of a new player come with the playback's adoption.
    m_mode.setGlobalTimeIsInMinutes(true);

    result.played.audioTrackIDs.append(QVariantMap{
        {QStringLiteral("audioMixParameters"), QVariant::fromValue(parameters)},
        {QStringLiteral("sampleRate"), result.medium.mainAudioTrackSampleRate},
        {QStringLiteral("trackIsTransition"), false},
    });

    // 14.
    const MutableCompositionTrackRef assetAudio = result.played.playerAsset->addMutableTrackWithMediaType(MediaTypeAudio);
    if (A)
        assetAudio->insertTimeRange(wholeRange, A, MediaTime::zero());
    else
        assetAudio->insertEmptyTimeRange(wholeRange);
}

void PlayerSetup::buildPlaybackVideoComposition(PlaybackSetUp &setUp)
{
    // 15. Video composition.
    const std::shared_ptr<Asset> &asset = setUp.asset;
    const AssetTrackRef &V = setUp.V;
    const Size &R = setUp.R, &N = setUp.N, &natural = setUp.natural;
    const bool customSize = setUp.customSize;
    PlayerSetupResult &result = setUp.result;
    result.played.videoComposition = MutableVideoComposition::videoCompositionWithPropertiesOfAsset(asset);
    MutableVideoComposition &videoComposition = *result.played.videoComposition;
    if (customSize)
        videoComposition.setRenderSize(R);
    // The composition's frames lie one frame of the window's rate apart from zero, whatever
    // times its clips' pictures have: the preview's frame clock shows them at those times and
    // the export writes one in each of its slots, so that an exported frame N is the frame
    // the preview shows at N / rate. Following the first clip's sample times instead, a clip
    // split inside a frame put an extra frame at the split into the movie and a clip played
    // at another speed or rate wrote its frames closer together or further apart, and every
    // frame after it stood at another place in the movie than in the preview.
    videoComposition.setFrameDuration(MediaTime::frameDurationOfRate(result.medium.fps));
    videoComposition.setSourceTrackIDForFrameTiming(kPersistentTrackID_Invalid);
    result.sizes.render = videoComposition.renderSize();

    // 18, 19, 20. The layer instruction: upright, and aspect-fit and centred in a custom frame.
    const MutableVideoCompositionLayerInstructionRef layer =
        MutableVideoCompositionLayerInstruction::videoCompositionLayerInstructionWithAssetTrack(result.played.videoTrackID);
    AffineTransform T = orientationTransform(V->preferredTransform(), natural);
    if (customSize && N.width > 0 && N.height > 0) {
        const double s = std::min(R.width / N.width, R.height / N.height);
        T = T.concatenating(AffineTransform::makeScale(s, s))
                .concatenating(AffineTransform::makeTranslation((R.width - N.width * s) / 2,
                                                                (R.height - N.height * s) / 2));
    }
    layer->setTransform(T, MediaTime::zero());
    Color background = Color::black();
    if (m_settings.preferencesWantsCustomSettings && m_settings.preferencesColor.isValid()) {
        const QColor rgb = m_settings.preferencesColor.toRgb();
        background = Color(rgb.redF(), rgb.greenF(), rgb.blueF(), 1.0);
    }
    const MutableVideoCompositionInstructionRef instruction =
        MutableVideoCompositionInstruction::videoCompositionInstruction();
    instruction->setTimeRange(setUp.wholeRange);
    instruction->setLayerInstructions({layer});
    instruction->setBackgroundColor(background);
    videoComposition.setInstructions({instruction});
}

void PlayerSetup::decidePlaybackColour(PlaybackSetUp &setUp)
{
    // 16, 17. Colour (at the adopted track size), then the video output (attached once the
    // item exists and is ready).
    m_playback.adoptColourSetup(PlayerColourSetup(m_playback, m_settings, m_tagReader)
                                    .setupColorPropertiesForTrack(setUp.asset, setUp.V, *m_playback.played().videoComposition));
    setUp.C = m_playback.colourSetup().colorProperties;
    setUp.output = PlayerItemVideoOutput::outputWithOutputSettings(m_playback.playerItemOutputSettings());
    setUp.output->setDelegate(&m_playback);
}

void PlayerSetup::createPlaybackItem(PlaybackSetUp &setUp)
{
    // 21, 22. The main clip of the clip list (the composition controller's), for the render
    // size; positions chosen on the clip strip and on the cut editor's strip seek.
    m_host.setUpMainClip(m_playback.mediumSizes().render, setUp.asset);

    // 23. The player item (copies of the composition, its mix with the taps and the video
    // composition; the reload makes its items the same way).
    const PlayerItemRef item = m_playback.playerItemForCurrentComposition();
    const MediaTime itemDuration =
        item->duration().isNumeric() ? item->duration() : m_playback.played().composition->duration();
    PlayerInformation(m_playback, m_settings, m_mode, m_host, m_views.information)
        .setupVideoSliderWithTotalTime(itemDuration, MediaTime::zero());
    for (QSlider *slider : {m_views.audioSlider.data(), m_views.globalVolumeTimelineSlider.data()}) {
        setSliderDoubleRange(slider, 0.0, 1.0);
        setSliderDoubleValue(slider, 1.0);
    }
    m_playback.playerState().player->replaceCurrentItemWithPlayerItem(item);

    // 24.
    const bool ready = item->status() == PlayerItem::StatusReadyToPlay;
    if (ready)
        item->addOutput(setUp.output);
    m_playback.setPending(PlaybackJob::AddPlayerItemOutput, !ready);
    m_playback.playerState().output = setUp.output;
}

void PlayerSetup::observePlaybackItemAndTime()
{
    // 25. Item notifications (the window follows its own state changes once the player is
    // set up). The playback follows the new item's end, jumps and failure, and its mute state applies.
    m_playback.updatePlayerItemObserver();

    // 26, 27. Labels from 0; the periodic observer, four times a second of playing time.
    PlayerInformation(m_playback, m_settings, m_mode, m_host, m_views.information).setupLabelsWithStartTime(0.0, true);
    QPointer<QObject> self(&m_window);
    m_playback.playerState().timeObserverToken = m_playback.playerState().player->addPeriodicTimeObserverForInterval(
        MediaTime::make(1, 4), nullptr, [self, this](const MediaTime &time) {
            if (self)
                periodicTimeObserverFired(time);
        });
}

void PlayerSetup::resetTransportControls()
{
    // 28, 29.
    m_playback.setForceOriginalImage(false);
    // The transport buttons in their idle state (play shows, fast-forward and rewind).
    if (PlayPauseButton *button = m_views.playPauseButton) {
        button->setIsPause(true);
        button->setIsPlay(false);
        button->update();
    }
    if (PlayPauseButton *button = m_views.fastForwardButton) {
        button->setIsFastForward(true);
        button->update();
    }
    if (PlayPauseButton *button = m_views.rewindButton) {
        button->setIsRewind(true);
        button->update();
    }
}

void PlayerSetup::showMediumInformation(const PlaybackSetUp &setUp)
{
    // 30. Labels of size, rate and colour space.
    const Size labelSize = setUp.customSize ? setUp.R : setUp.S;
    const QString extension = QFileInfo(setUp.asset->URL().toLocalFile()).suffix();
    const auto setText = [](QLabel *label, const QString &text) {
        if (label)
            label->setText(text);
    };
    setText(m_views.information.videoInfoTextField, QString::asprintf("%ld x %ld , ", long(labelSize.width), long(labelSize.height))
                                              + (extension.isEmpty() ? QStringLiteral("--") : extension));
    setText(m_views.information.additionalVideoInfoTextField,
            QString::asprintf("%.2f fps , %.1f Hz", m_playback.medium().fps, m_playback.mainAudioTrackSampleRate()));
    setText(m_views.information.colorSpaceTextField, setUp.C ? PlayerInformation::getColorSpaceInfoName(m_playback) : QString());
}

void PlayerSetup::periodicTimeObserverFired(const MediaTime &time)
{
    if (!m_playback.playerState().continueTimeObserver || !m_playback.collaborators().source->isPlaying())
        return;
    setSliderDoubleValue(m_views.information.videoSlider, roundedToSingle(playersetup::secondsOf(time)));
    PlayerInformation(m_playback, m_settings, m_mode, m_host, m_views.information).updateLabelsTimeWithCurrentTime(time);
    // The timeline shows while its button is checked and enabled.
    const QAbstractButton *timelineButton = m_views.timelineButton;
    const bool timelineShown = timelineButton && timelineButton->isChecked() && timelineButton->isEnabled();
    m_host.moveTimelinePlayhead(playersetup::secondsOf(time), timelineShown && !m_activity.controllerIsWorking());
}

void PlayerSetup::completePlaybackSetupOfAsset(const std::shared_ptr<Asset> &asset)
{
    // 1, 2. The preview buffers and the rendering context.
    m_playback.setUpPreviewBuffers(asset);

    const PlayerItemRef item = m_playback.playerState().player ? m_playback.playerState().player->currentItem() : nullptr;
    // 3. A compositor of the GLVideoCompositor family starts with empty transition tables.
    if (item) {
        if (auto *tables = dynamic_cast<GLVideoCompositorTables *>(item->customVideoCompositor().get())) {
            tables->setTransitionTableSlot(std::make_shared<TransitionTableSlot>());
            tables->setLayerContext(m_playback.previewPipeline().coreImageContext);
        }
    }

    // 4, 5, 6.
    m_playback.restartVideoFramesSetup();
    m_playback.setDocumentTrimTimeRange(TimeRange::make(
        MediaTime::zero(), m_playback.played().playerAsset ? m_playback.played().playerAsset->duration() : MediaTime::zero()));
    m_playback.setPending(PlaybackJob::UpdateDynamicBuffer, false);
    m_playback.setPending(PlaybackJob::LoadDocumentStateData, false);
    m_playback.setPending(PlaybackJob::UpdateStaticPixelBuffer, false);
    m_playback.setPending(PlaybackJob::UpdateRectForTimeChanging, false);

    // 7. A project's saved state: now (after a zero delay) or once the item is ready.
    const bool ready = item && item->status() == PlayerItem::StatusReadyToPlay;
    if (!ready) {
        m_playback.setPending(PlaybackJob::LoadDocumentStateData);
    } else if (m_host.videoURLIsFromDocument()) {
        QPointer<QObject> self(&m_window);
        RunLoop::performAfterDelay(&m_window, QStringLiteral("loadDocumentStateFromURL:"), [self, this] {
            if (self)
                m_host.loadProjectOfMedium();
        }, 0.0);
    }

    // 9, 10.
    if (ready) {
        m_playback.startVideoTimer();
        m_playback.setPending(PlaybackJob::StartVideoTimer, false);
    } else {
        m_playback.setPending(PlaybackJob::StartVideoTimer);
    }
    m_playback.setPending(PlaybackJob::ShowWindow);
    // 6, 8, 10: the window's steps.
    m_host.playerSetUpCompleted();
    m_playback.enterPhase(ready ? PlaybackPhase::Ready : PlaybackPhase::WaitingForItem);
}
