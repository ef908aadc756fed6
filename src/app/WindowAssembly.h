#pragma once

#include <memory>

#include <QPointer>
#include <QWidget>

class ChainEditor;
class CompositionPlayer;
class CompositionRebuild;
class ControlFactory;
class EffectChain;
class FilterPopUps;
class GLVideoController;
class MediaViews;
class MediumOpening;
class PanelBuilder;
class PanelRecordList;
class PlaybackEngine;
class PlayerReload;
class PlayerSetup;
class PlayerStateFollower;
class PresetsController;
class PreviewComparisonControls;
struct PreviewComparisonViews;
struct PlayerInformationViews;
class ProjectSettingsSheet;
class PreviewDisplay;
class WindowCompositionPlayer;
class WindowPlaybackView;
class PlaybackWindow;
class PlayerNeighbours;
class WindowPlayerNeighbours;
class ParameterControls;
class TimeControls;
class TimeDisplayMode;
class TimelineThumbnails;
class UndoManager;
class WindowActivity;
class WindowDocument;
class WindowVoiceOver;
class DocumentWindow;
struct WindowOutlets;
struct ProjectSettings;

// The composition root of a document window: it makes the window's subsystems in the order
// they depend on one another, owns them, and hands each the parts it works with. The
// effect chain, the project settings, the time display's mode, the window's activity and its
// undo stack come first; the preview display (on the window's
// outlets) and the playback engine that follows the chain; the player's opening, set-up,
// reload and state following on the engine; the time controls; and the panels' media
// views (on the chain and the outlets, the clip list and its cut editor among them), control
// factories, the chain's editor (on the chain, the engine and the outlets) and the generic
// builder on it; the presets with their window, on the chain's editor.
//
// The roles the subsystems ask of the window are answered here by small classes that turn
// to the owner of each answer (the playback's, the opening's, the reload's and the panel
// controls' view of the window; see
// WindowPlaybackRoles.h), or still by the window's controller through its host interfaces
// (see GLVideoController's bases); each is handed to its subsystem here, so that a role
// taken over by its owner is changed in one place.
class WindowAssembly
{
public:
    explicit WindowAssembly(GLVideoController &window);
    ~WindowAssembly();
    WindowAssembly(const WindowAssembly &) = delete;
    WindowAssembly &operator=(const WindowAssembly &) = delete;

    EffectChain &chain() const { return *m_chain; }
    ProjectSettings &projectSettings() const { return *m_projectSettings; }
    // Whether the window's times read as a clock; the h:m:s box shows it, whoever sets it.
    TimeDisplayMode &timeDisplayMode() const { return *m_timeDisplayMode; }
    // Whether the window is closing, working or idle; the parts that must hold back ask it.
    WindowActivity &activity() const { return *m_activity; }
    // The window's undo stack: the steps of its edits, which its document undoes and redoes.
    UndoManager &undoManager() const { return *m_undoManager; }
    PreviewDisplay &display() const { return *m_display; }
    PlaybackEngine &playback() const { return *m_playback; }
    PlayerReload &reload() const { return *m_reload; }
    PlayerStateFollower &playerState() const { return *m_playerState; }
    MediumOpening &opening() const { return *m_opening; }
    TimeControls &timeControls() const { return *m_timeControls; }
    MediaViews &mediaViews() const { return *m_mediaViews; }
    ControlFactory &controlFactory() const { return *m_controlFactory; }
    PanelBuilder &panelBuilder() const { return *m_panelBuilder; }
    PanelRecordList &panelRecords() const { return *m_panelRecords; }
    // The editing of the chain panel by panel, which keeps the panels' records.
    ChainEditor &chainEditor() const { return *m_chainEditor; }
    TimelineThumbnails &timelineThumbnails() const { return *m_timelineThumbnails; }
    // The composition build and the rebuilds, for the player the window plays them in.
    CompositionRebuild &compositionRebuild() const { return *m_compositionRebuild; }
    // The player as the compositions' build, the clip list and the timeline see it.
    CompositionPlayer &compositionPlayer() const;
    // The window as the playback sees it (a test may stand in for it and hand it back).
    PlaybackWindow &playbackView() const;
    // The window as the player set-up, its state follower and the information labels see it.
    PlayerNeighbours &playerNeighbours() const;
    PresetsController &presets() const { return *m_presets; }
    // The document window as its project file and its presets see it.
    DocumentWindow &documentWindow() const;
    // The voice-over road: the record button's recording and what it asks of the window.
    WindowVoiceOver &voiceOver() const { return *m_voiceOver; }
    // The add-effect pop-ups, whose choices go to the chain's editor.
    FilterPopUps &filterPopUps() const { return *m_filterPopUps; }
    // The split preview, the show-original toggle and the parade, on the window's outlets.
    PreviewComparisonControls &previewComparisonControls() const { return *m_previewComparison; }
    // The project-settings sheet on the window's outlets, made for the call.
    ProjectSettingsSheet projectSettingsSheet() const;
    // 0, 1, 2: the preview caps 1920 x 1080, 3840 x 2160, 7680 x 4320, and the index is kept
    // in the project settings; any other index changes nothing. A new cap applies at the
    // next set-up.
    void updatePreviewMaxSizeForIndex(unsigned index) const;
    // The subsystems made before the window's widgets are given the views each works with,
    // from the outlets, once the window has made them.
    void handOutViews();
    // The preview's comparison controls on the window's views, those made for it filed
    // among the outlets; the views of `outlets` they work on.
    void setUpPreviewComparisonControls();
    static PreviewComparisonViews previewComparisonViews(const WindowOutlets &outlets);
    // The information labels and the position slider among `outlets`.
    static PlayerInformationViews playerInformationViews(const WindowOutlets &outlets);

private:
    WindowOutlets &m_outlets;
    // In the order of making; they go in the reverse order.
    std::unique_ptr<EffectChain> m_chain;
    std::unique_ptr<ProjectSettings> m_projectSettings;
    std::unique_ptr<TimeDisplayMode> m_timeDisplayMode;
    std::unique_ptr<WindowActivity> m_activity;
    std::unique_ptr<UndoManager> m_undoManager;
    std::unique_ptr<PreviewDisplay> m_display;
    std::unique_ptr<WindowPlaybackView> m_playbackView;
    std::unique_ptr<PlaybackEngine> m_playback;
    std::unique_ptr<WindowPlayerNeighbours> m_playerNeighbours;
    std::unique_ptr<PlayerReload> m_reload;
    std::unique_ptr<PlayerStateFollower> m_playerState;
    std::unique_ptr<PlayerSetup> m_playerSetup;
    std::unique_ptr<MediumOpening> m_opening;
    std::unique_ptr<TimelineThumbnails> m_timelineThumbnails;
    std::unique_ptr<WindowCompositionPlayer> m_compositionPlayer;
    std::unique_ptr<CompositionRebuild> m_compositionRebuild;
    std::unique_ptr<TimeControls> m_timeControls;
    std::unique_ptr<MediaViews> m_mediaViews;
    std::unique_ptr<ControlFactory> m_controlFactory;
    std::unique_ptr<ParameterControls> m_panelSync;
    std::unique_ptr<PanelRecordList> m_panelRecords;
    std::unique_ptr<ChainEditor> m_chainEditor;
    std::unique_ptr<PanelBuilder> m_panelBuilder;
    std::unique_ptr<WindowDocument> m_document;
    std::unique_ptr<PresetsController> m_presets;
    // The presets window, a tool window of the document window once that is built (its
    // controls are the presets' outlets); whichever goes first deletes it.
    QPointer<QWidget> m_presetsWindow;
    std::unique_ptr<WindowVoiceOver> m_voiceOver;
    std::unique_ptr<FilterPopUps> m_filterPopUps;
    std::unique_ptr<PreviewComparisonControls> m_previewComparison;
};
