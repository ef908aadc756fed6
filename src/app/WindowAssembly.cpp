#include "app/WindowAssembly.h"
#include "platform/foundation/UndoManager.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSlider>
#include <QSignalBlocker>

#include "app/GLVideoController.h"
#include "app/WindowCompositionPlayer.h"
#include "playback/PreviewDisplay.h"
#include "app/WindowPlaybackRoles.h"
#include "app/WindowDocument.h"
#include "app/WindowVoiceOver.h"
#include "audio/VoiceOverRecorder.h"
#include "composition/CompositionRebuild.h"
#include "composition/CutCompositionController.h"
#include "composition/VideoCompositionController.h"
#include "model/EffectChain.h"
#include "model/ProjectSettings.h"
#include "model/TimeDisplayMode.h"
#include "model/WindowActivity.h"
#include "platform/image/Geometry.h"
#include "panels/ControlFactory.h"
#include "chain/ChainEditor.h"
#include "panels/ParameterControls.h"
#include "panels/FilterPopUps.h"
#include "panels/MediaViews.h"
#include "panels/PanelBuilder.h"
#include "panels/PanelRecordList.h"
#include "panels/PreviewComparisonControls.h"
#include "panels/TimeControls.h"
#include "playback/MediumOpening.h"
#include "playback/PlaybackEngine.h"
#include "playback/PlayerInformation.h"
#include "playback/PlayerReload.h"
#include "playback/PlayerSetup.h"
#include "playback/PlayerStateFollower.h"
#include "playback/ProjectSettingsSheet.h"
#include "store/LibraryBrowserController.h"
#include "store/PresetsController.h"
#include "store/PresetsViewController.h"
#include "timeline/ImageBrowserController.h"
#include "timeline/TimelineThumbnails.h"
#include "timeline/TimelineView.h"

// Made while the controller is being made: only its bases and the outlets struct itself are
// used here. The widgets in it are made later, by the document, which hands each subsystem
// the views it uses through handOutViews once they exist.
WindowAssembly::WindowAssembly(GLVideoController &window)
    : m_outlets(window.outlets()), m_chain(std::make_unique<EffectChain>()), m_projectSettings(std::make_unique<ProjectSettings>()),
      m_timeDisplayMode(std::make_unique<TimeDisplayMode>()), m_activity(std::make_unique<WindowActivity>()),
      m_undoManager(std::make_unique<UndoManager>()),
      m_display(std::make_unique<PreviewDisplay>()),
      m_playbackView(std::make_unique<WindowPlaybackView>(window, *this)),
      m_playback(std::make_unique<PlaybackEngine>(PlaybackCollaborators{.surface = m_display.get(), .window = m_playbackView.get()}, m_chain.get(), &window)),
      m_playerNeighbours(std::make_unique<WindowPlayerNeighbours>(window)),
      m_reload(std::make_unique<PlayerReload>(*m_playback, *m_chain, *m_projectSettings, *m_timeDisplayMode,
                                              window, *m_playerNeighbours)),
      m_playerState(
          std::make_unique<PlayerStateFollower>(*m_playback, *m_chain, *m_reload, window, *m_playerNeighbours)),
      m_playerSetup(std::make_unique<PlayerSetup>(*m_playback, *m_projectSettings, *m_timeDisplayMode, *m_activity,
                                                   m_playerState.get(), window, *m_playerNeighbours)),
      m_opening(std::make_unique<MediumOpening>(window, *m_activity, *m_playback, *m_playerSetup)),
      m_timelineThumbnails(std::make_unique<TimelineThumbnails>()),
      m_compositionPlayer(std::make_unique<WindowCompositionPlayer>(window, *m_playback)),
      m_compositionRebuild(std::make_unique<CompositionRebuild>(
          CompositionRebuildViews{[&o = window.outlets()] { return o.videoCompositionController.data(); },
                                  [&o = window.outlets()] { return o.imagesView.data(); }},
          *m_playback, *m_playback, *m_compositionPlayer)),
      m_timeControls(
          std::make_unique<TimeControls>(*m_timeDisplayMode, *m_activity, m_undoManager.get(), *m_playback,
                                         *m_timelineThumbnails, *m_playerNeighbours, *m_projectSettings)),
      m_mediaViews(std::make_unique<MediaViews>(m_chain->objectValues())),
      m_controlFactory(std::make_unique<ControlFactory>()),
      m_panelSync(std::make_unique<ParameterControls>()),
      m_panelRecords(std::make_unique<PanelRecordList>()),
      m_chainEditor(std::make_unique<ChainEditor>(*m_chain, *m_panelRecords, m_undoManager.get(), *m_playback, *m_playback,
                                                  window)),
      m_panelBuilder(std::make_unique<PanelBuilder>(*m_chainEditor, *m_panelRecords, *m_controlFactory, *m_playback, *m_playback,
                                                     window)),
      m_document(std::make_unique<WindowDocument>(window)),
      m_voiceOver(std::make_unique<WindowVoiceOver>(window, *m_playback)),
      m_filterPopUps(std::make_unique<FilterPopUps>(
          [&window](const QString &name) { return window.chainEditor().addFilterFrom(name); })),
      m_previewComparison(std::make_unique<PreviewComparisonControls>(*m_playback))
{
    // The clip list's composition work holds the window back (the list is among the outlets
    // once the document has made it).
    m_activity->setClipListIsWorking([this] {
        const VideoCompositionController *clips = m_outlets.videoCompositionController;
        return clips && clips->videoCompositionIsWorking();
    });
    // The panels' controls follow the values a parameter set puts onto the effects.
    m_chainEditor->setPanelSync(m_panelSync.get());
    // The panels the editor adds are the builder's.
    m_chainEditor->setPanelFactory(m_panelBuilder.get());
    // The editor takes its steps in the frames the playback shows while it lives.
    m_playback->collaborators().frameSteps = m_chainEditor.get();
    // The panels' buttons act on the editor, and the presets apply to its chain; the editor
    // cuts the wells of the effects it drops for good off from the factory that made them.
    m_controlFactory->setChainEditor(m_chainEditor.get());
    m_chainEditor->setMediaWellObserver(m_controlFactory.get());
    m_presets = std::make_unique<PresetsController>(*m_chainEditor, *m_activity, *m_playback);
    m_presetsWindow = m_presets->makePresetsWindow(nullptr);
    WindowOutlets &outlets = window.outlets();
    outlets.presetsWindow = m_presetsWindow;
    outlets.presetsTextField = m_presetsWindow->findChild<QLineEdit *>(QStringLiteral("presetsTextField"));
    outlets.presetAddToFilterChainCheck =
        m_presetsWindow->findChild<QAbstractButton *>(QStringLiteral("presetAddToFilterChainCheck"));
    outlets.presetsViewController = m_presetsWindow->findChild<PresetsViewController *>();
    // Only shown: whoever set the mode updates the labels, and the box's own action would set
    // it again.
    m_timeDisplayMode->observe([&outlets](bool inMinutes) {
        if (QAbstractButton *box = outlets.timeMinutesCheck) {
            const QSignalBlocker quiet(box);
            box->setChecked(inMinutes);
        }
    });
    // The filled table goes to the frames strip.
    QObject::connect(m_timelineThumbnails.get(), &TimelineThumbnails::tableFilled, &window,
                     [&window] { window.notifyUpdateFrameImages(); });
    // After a clip edit's build the effects' times follow the new length, then every clip's
    // thumbnails are made anew (and the clip list's working flag cleared).
    QObject::connect(m_compositionRebuild.get(), &CompositionRebuild::compositionRearranged, &window, [this, &window] {
        window.chainEditor().updateVideoFilterTimeForNewAsset();
        m_timelineThumbnails->setClips(m_outlets.videoCompositionController);
        m_timelineThumbnails->updateThumbnails();
    });
    // The panels of keyframed effects show their values at the playhead, once each frame is
    // shown; the render itself leaves them alone. A keyframe that became current there may
    // hold what a frame does not take for itself (a mask, a path): a paused window shows the
    // held frame again with it.
    QObject::connect(m_playback.get(), &PlaybackEngine::previewFrameShown, &window, [&window, playback = m_playback.get()] {
        if (window.chainEditor().showKeyFrameValuesAtPlayhead() && !playback->isPlaying())
            playback->updateStaticPixelBufferLater();
    });
    // The player's item failing to play to its end reaches the player's state follower.
    QObject::connect(m_playback.get(), &PlaybackEngine::currentItemFailedToPlayToEnd, m_playback.get(),
                     [follower = m_playerState.get()] { follower->videoFailed(); });
    // The bound controls follow the window's viewControlsEnabled; a panel well's new picture
    // goes to the player's state follower (the effect whose well it is takes it and the
    // preview follows).
    ControlFactory *factory = m_controlFactory.get();
    QObject::connect(&window, &GLVideoController::viewControlsEnabledChanged, factory,
                     [factory, &window] { factory->setViewControlsEnabled(window.viewControlsEnabled()); });
    QObject::connect(factory, &ControlFactory::mediaWellImageChanged, factory,
                     [follower = m_playerState.get()](QObject *well) { follower->imageWellImageDidChange(well); });
}

DocumentWindow &WindowAssembly::documentWindow() const { return *m_document; }

WindowAssembly::~WindowAssembly()
{
    m_playback->collaborators().frameSteps = nullptr;
    // The window first: its grid's controller is a child of it and observes the presets.
    delete m_presetsWindow.data();
}

PlaybackWindow &WindowAssembly::playbackView() const { return *m_playbackView; }

PlayerNeighbours &WindowAssembly::playerNeighbours() const { return *m_playerNeighbours; }


CompositionPlayer &WindowAssembly::compositionPlayer() const { return *m_compositionPlayer; }

ProjectSettingsSheet WindowAssembly::projectSettingsSheet() const
{
    const ProjectSettingsSheetViews views{m_outlets.projectSettingsWindow,
                                          m_outlets.projectSettingsAsPreferencesCheck,
                                          m_outlets.projectSettingsWantsCustomSettingsCheck,
                                          m_outlets.projectsSettingsFPSTextField,
                                          m_outlets.projectsSettingsWidthTextField,
                                          m_outlets.projectsSettingsHeightTextField,
                                          m_outlets.projectsSettingsColorWell,
                                          m_outlets.projectSettingsColorSpacePopUpButton};
    return ProjectSettingsSheet(views, *m_projectSettings, playerInformationViews(m_outlets));
}

void WindowAssembly::handOutViews()
{
    WindowOutlets &o = m_outlets;
    m_display->setViews({o.videoView, o.rgbParadePanel, o.rgbParadeView});
    m_voiceOver->recorder().setViews({o.videoView, o.recordLabel});
    m_filterPopUps->setViews({o.adjustmentsPopUp, o.colorsAndFiltersPopUp, o.postProductionPopUp});
    m_controlFactory->setLibraryController(o.libraryController);
    m_panelBuilder->setViews({o.scrollView, o.videoView});
    m_chainEditor->setViews({o.scrollView, o.filterTimesView, o.videoView, o.timelineView, o.videoCompositionController});
    m_reload->setLabels(playerInformationViews(o));
    m_playerState->setVideoView(o.videoView);
    m_playerSetup->setViews({playerInformationViews(o), o.audioSlider, o.globalVolumeTimelineSlider, o.playPauseButton,
                             o.fastForwardButton, o.rewindButton, o.timelineButton});
    m_timeControls->setViews({o.videoCompositionController, o.cutCompositionController, o.imagesBrowserController,
                              o.imagesView, o.timelineView, o.timelineTimesView, o.filterTimesView, o.videoRateSlider,
                              o.audioSlider, o.globalVolumeTimelineSlider, o.muteAudioCheck, o.timeMinutesCheck,
                              o.gotoTimeTextField, playerInformationViews(o)});
    m_mediaViews->setViews({o.timelineView, o.timelineScrollView, o.timelineButton, o.videoCompositionController,
                            o.cutCompositionController});
    const auto scrollViewInWindow = [&o] { return static_cast<QWidget *>(o.scrollViewInWindow.data()); };
    if (VideoCompositionController *clips = o.videoCompositionController)
        clips->setViews({o.cutCompositionController, o.videoView, o.videoControlsView, o.videoCompositionScrollView.data(),
                         o.videoFramesScrollView.data(), scrollViewInWindow});
    if (CutCompositionController *editor = o.cutCompositionController)
        editor->setViews({o.timelineButton, o.timelineBackgroundView, scrollViewInWindow, o.filtersTitleView});
    if (ImageBrowserController *framesStrip = o.imagesBrowserController) {
        ImageBrowserViews strip;
        strip.clips = o.videoCompositionController;
        strip.timelineView = o.timelineView.data();
        strip.timelineButton = o.timelineButton;
        strip.timelineBackgroundView = o.timelineBackgroundView;
        strip.videoSlider = o.videoSlider.data();
        strip.gotoTimePopover = o.gotoTimePopover;
        strip.gotoTimeLabel = o.gotoTimeLabel;
        strip.gotoTimeTextField = o.gotoTimeTextField;
        strip.scrollViewInWindow = scrollViewInWindow;
        framesStrip->setViews(strip);
    }
}

PlayerInformationViews WindowAssembly::playerInformationViews(const WindowOutlets &o)
{
    return {o.labelStart,         o.labelEnd,
            o.infoTimeTextField,  o.videoSlider,
            o.videoInfoTextField, o.additionalVideoInfoTextField,
            o.colorSpaceTextField};
}

PreviewComparisonViews WindowAssembly::previewComparisonViews(const WindowOutlets &o)
{
    return {o.videoView, o.videoControlsView, o.originalPreviewButton, o.splitPreviewCheck, o.rgbParadeButton,
            o.rgbParadePanel, o.rgbParadeView, o.rgbParadeLightnessSlider, o.maskOptionsButton, o.pathOptionsButton,
            o.trackingOptionsButton};
}

void WindowAssembly::setUpPreviewComparisonControls()
{
    WindowOutlets &o = m_outlets;
    m_previewComparison->setViews(previewComparisonViews(o));
    const PreviewComparisonViews &made = m_previewComparison->setupPreviewComparisonControls();
    o.originalPreviewButton = made.originalPreviewButton;
    o.splitPreviewCheck = made.splitPreviewCheck;
    o.rgbParadeButton = made.rgbParadeButton;
    o.rgbParadePanel = made.rgbParadePanel;
    o.rgbParadeView = made.rgbParadeView;
    o.rgbParadeLightnessSlider = made.rgbParadeLightnessSlider;
}

void WindowAssembly::updatePreviewMaxSizeForIndex(unsigned index) const
{
    static const Size caps[] = {{1920, 1080}, {3840, 2160}, {7680, 4320}};
    if (index > 2)
        return;
    m_playback->sizes().maxPreviewSize = caps[index];
    m_projectSettings->previewMaxSizeIndex = index;
}
