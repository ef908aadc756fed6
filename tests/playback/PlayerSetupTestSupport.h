#pragma once

// A window around a playback, the opening of its medium and its player set-up: the medium
// is opened for real, the preview is shown nowhere, the labels and the position slider are
// plain widgets a test may give, and whatever else the window is told is recorded.

#include <QLabel>
#include <QObject>
#include <QSlider>
#include <QUrl>

#include <mutex>

#include "ControllerTestSupport.h"
#include "PreviewTestSupport.h"
#include "app/GLVideoController.h"
#include "model/WindowActivity.h"
#include "audio/PlayerAudioTap.h"
#include "audio/PlayerTapFeed.h"
#include "model/ProjectSettings.h"
#include "model/TimeDisplayMode.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/MutableAudioMixInputParameters.h"
#include "platform/media/Player.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerItemVideoOutput.h"
#include "playback/MediumOpening.h"
#include "playback/PlayerColourSetup.h"
#include "playback/PlayerInformation.h"
#include "playback/PlayerSetup.h"
#include "playback/PlayerNeighbours.h"
#include "support/TestEnvironment.h"
#include "controls/SliderDoubleValue.h"

namespace controllertest {

class SetupWindow : public PreviewSource,
                    public RecordingPreviewSurface,
                    public RecordingPlaybackWindow,
                    public PlayerNeighbours,
                    public ScriptedDecode
{
public:
    // The object the set-up's delayed work and registrations are made as.
    QObject windowObject;
    EffectChain chain;
    ProjectSettings settings;
    // The window's time display.
    TimeDisplayMode mode;
    // Whether the window is working.
    WindowActivity activity;
    // The window's labels, position slider and timeline button; null: the window has none.
    // The set-up takes them whenever a test reaches it.
    PlayerSetupViews views;

    // The window's answers: the first-frame decode is ScriptedDecode's or the real one; the
    // player plays at its rate and its item lasts its own length unless told; the medium
    // comes from a project or not.
    bool scriptedDecode = false;
    std::optional<bool> playing;
    std::optional<double> readyItemSeconds;
    bool fromDocument = false;

    // What the window was told.
    QUrl assetURL;
    bool hasPlayer = false;
    int mainClips = 0, redraws = 0;
    std::optional<double> playheadTime;
    int loads = 0;

    SetupWindow()
    {
        // No layer takes frames, as in a window without its video view.
        layerReady = false;
    }
    ~SetupWindow() override { clearPlayer(); }

    PlaybackEngine &playback() { return m_engine; }
    const ProjectSettings &projectSettings() const { return settings; }
    ProjectSettings &projectSettings() { return settings; }
    PlayerSetup &setup()
    {
        m_setup.setViews(views);
        return m_setup;
    }
    PlayerInformation information() { return PlayerInformation(m_engine, settings, mode, *this, views.information); }
    QString failureReason() const { return m_engine.setupFailureReason(); }

    // Opens `path` and waits for the outcome; true when it was set up.
    bool open(const QString &path)
    {
        m_setup.setViews(views);
        const DispatchSemaphoreRef semaphore = DispatchSemaphore::create();
        if (!m_opening.setupVideoPlayerWithURL(QUrl::fromLocalFile(path), semaphore))
            return false;
        return testenv::waitUntil([&] { return semaphore->wait(0); }, 30000) && m_engine.playerState().player;
    }

    // The window's end of its player: no signal, observer, timer or delayed work is left.
    void clearPlayer()
    {
        NotificationCenter::defaultCenter().removeObserver(&windowObject);
        RunLoop::cancelPreviousPerformRequests(&windowObject);
        RunLoop::cancelPreviousPerformRequests(&m_engine);
        m_engine.releasePlayer(true, &windowObject);
    }

    // PreviewSource: the engine's own player and output.
    bool playerItemIsReadyToPlay() const override { return m_engine.playerItemIsReadyToPlay(); }
    double playerCurrentTime() const override { return m_engine.playerCurrentTime(); }
    bool isPlaying() const override { return playing ? *playing : m_engine.playerRate() != 0.0; }
    bool outputHasNewPixelBufferForItemTime(const MediaTime &time) override
    {
        return m_engine.playerSource().outputHasNewPixelBufferForItemTime(time);
    }
    PixelBufferRef outputCopyPixelBufferForItemTime(const MediaTime &time) override
    {
        return m_engine.playerSource().outputCopyPixelBufferForItemTime(time);
    }
    void outputRequestNotificationOfMediaDataChange(double interval) override
    {
        m_engine.playerSource().outputRequestNotificationOfMediaDataChange(interval);
    }

    // FirstFrameTagReader.
    bool decodeFirstFrameColorTags(const std::shared_ptr<Asset> &asset, const std::shared_ptr<const AssetTrack> &track,
                                   QString *primaries, QString *transfer, QString *matrix) override
    {
        if (scriptedDecode)
            return ScriptedDecode::decodeFirstFrameColorTags(asset, track, primaries, transfer, matrix);
        return PlayerColourSetup(m_engine, settings)
            .decodeFirstFrameColorTags(asset, track, primaries, transfer, matrix);
    }

    // PlayerInformationHost.
    double duration() const override { return readyItemSeconds ? *readyItemSeconds : m_engine.duration(); }
    TimeRange currentSelectedTimeRange() const override { return TimeRange::zero(); }

    // PlayerNeighbours: no timeline, no effects with wells.
    bool attachMainTap(const std::shared_ptr<MutableAudioMixInputParameters> &parameters, double sampleRate) override
    {
        if (parameters && !parameters->audioTapProcessor()) {
            if (AudioProcessingTapRef tap = PlayerAudioTap::create(m_tapFeed))
                parameters->setAudioTapProcessor(std::move(tap));
        }
        const bool attached = PlayerAudioTap::setPlayerTapGain(parameters->audioTapProcessor(), 1.0);
        PlayerAudioTap::setPlayerTapTrackSampleRate(parameters->audioTapProcessor(), sampleRate);
        return attached;
    }
    void setUpMainClip(const Size &, const std::shared_ptr<Asset> &) override { ++mainClips; }
    void playerSetUp(const QUrl &url) override
    {
        assetURL = url;
        hasPlayer = true;
    }
    // PlaybackWindow: the labels and the slider at a landed seek's time.
    void updateLabelsTimeWithCurrentTime(const MediaTime &time) override
    {
        information().updateLabelsTimeWithCurrentTime(time);
    }
    void moveVideoSliderTo(double seconds) override { setSliderDoubleValue(views.information.videoSlider, seconds); }
    void moveTimelinePlayhead(double seconds, bool redraw) override
    {
        playheadTime = seconds;
        redraws += redraw;
    }
    bool videoURLIsFromDocument() const override { return fromDocument; }
    void loadProjectOfMedium() override { ++loads; }
    void playerSetUpCompleted() override {}
    TimelineSelection timelineSelection() const override { return {}; }
    void updateTimelineView() override {}
    QObject *mediaWellOfFilter(Filter *) const override { return nullptr; }
    void updateFilterAssetNameForFilter(Filter *) override {}
    void setViewControlsEnabled(bool) override {}

private:
    std::shared_ptr<int> m_tapOwner = std::make_shared<int>(0);
    PlaybackEngine m_engine{{.source = this, .surface = this, .window = this}, &chain};
    std::shared_ptr<PlayerTapFeed> m_tapFeed = std::make_shared<PlayerTapFeed>(
        PlayerTapFeed::WindowFlags{&m_engine.audioTapSwitches().notifyAudioMetering, m_tapOwner});
    PlayerSetup m_setup{m_engine, settings, mode, activity, nullptr, windowObject, *this, this};
    MediumOpening m_opening{windowObject, activity, m_engine, m_setup};
};

} // namespace controllertest
