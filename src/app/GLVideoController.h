#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/media/MediaTime.h"
#include "model/EffectChain.h"
#include "model/ProjectSettings.h"
#include "controls/WindowOutlets.h"
#include "app/WindowAssembly.h"

class MutableAudioMixInputParameters;
class PlayerTapFeed;
class SoundtrackRangesFollower;
class PlaybackEngine;
class ProjectState;
class ChainEditor;
class Document;

// The controller of one document window. The classes that own the window's state are made
// and owned by its WindowAssembly: the playback (PlaybackEngine with the player's opening,
// set-up, reload and following, playback/), the chain's editing and the project file
// (chain/), the panels and the time controls (panels/) and the composition's build
// (composition/); callers reach them through assembly(), chainEditor(), playback() and
// chain(). What stays here is the window's own: its outlets, its start-up, the steps that
// span several subsystems and the host interfaces not yet answered by their owners.
// Operations of subsystems still to come keep small defaults, so that a window works
// without them.
//
// Everything runs on the main thread except where said.
class GLVideoController : public QObject
{
    Q_OBJECT
    // Observable: the editing controls of the window are bound to it.
    Q_PROPERTY(bool viewControlsEnabled READ viewControlsEnabled WRITE setViewControlsEnabled NOTIFY
                   viewControlsEnabledChanged)

public:
    explicit GLVideoController(QObject *parent = nullptr);
    ~GLVideoController() override;

    // ==== Window: the front's own state, start-up and neighbours (app/) ======================

    // ---- State read by the window -----------------------------------------------------------

    // Whether the editing controls take input (kept in the window's activity); they are bound
    // to it.
    bool viewControlsEnabled() const;
    // Sets it and, when it changes, tells the bound controls.
    void setViewControlsEnabled(bool enabled);
    bool videoURLIsFromDocument() const { return m_videoURLIsFromDocument; }
    void setVideoURLIsFromDocument(bool fromDocument) { m_videoURLIsFromDocument = fromDocument; }
    bool libraryViewIsHidden() const { return m_libraryViewIsHidden; }
    void setLibraryViewIsHidden(bool hidden) { m_libraryViewIsHidden = hidden; }

    // Set first thing when the window closes, in the window's activity and for the medium's
    // opening: completions that arrive afterwards do nothing.
    void setWindowIsClosing(bool closing);

    // ---- Start-up ---------------------------------------------------------------------------

    // Start-up, once the window's outlets are connected: registers the effect classes,
    // makes the dispatch group, the display layer and the parade filter, puts the controls
    // into their idle state and binds the editing controls to viewControlsEnabled.
    void awakeFromNib();
    // The tool tips of the bottom area and the record buttons, once a medium is loaded.
    void setupTooltips();

    // Window state: set while the timeline's mouse moves are not to seek.
    bool ignoreTimelineMouseMoved() const { return m_ignoreTimelineMouseMoved; }
    void setIgnoreTimelineMouseMoved(bool ignore) { m_ignoreTimelineMouseMoved = ignore; }

    // Neighbours' operations that start-up and the set-up call or register.
    // The clipboards of another window (defined with the paste).
    void synchronizePasteboardVideo(const QObject *sender);
    void synchronizePasteboardFilter(const QObject *sender);
    // The first thumbnail pass of the window (TimelineThumbnails), and the enabling of the
    // window's controls that ends it.
    void previewThumbnails();
    void verifyInWindowControls();

    // ==== Playback: PlaybackEngine and the player's helpers (playback/) ======================

    // The player, its composition, time and rate, and the preview pipeline.
    PlaybackEngine &playback() { return m_assembly->playback(); }
    const PlaybackEngine &playback() const { return m_assembly->playback(); }

    // ---- Player -----------------------------------------------------------------------------

    // Whether there is a player (a medium set up) and whether its asset is loaded.
    bool player() const { return m_hasPlayer; }
    bool playerAsset() const { return m_hasPlayer; }
    QUrl assetURL() const;

    // Teardown: the window's observations, then the player through the playback and the
    // chain through its editor (defined with the teardown).
    void removeAllObservers();
    void clearPlayer();
    // Shows "dragAndDrop.png" in the preview of an untitled window (playback/PlaceholderPicture).
    void updatePlaceholderImageForUntitledDocument();

    // ---- Information and labels (PlayerInformation) -----------------------------------------

    // The label of the medium's colour space, from colorProperties.
    QString getColorSpaceInfoName() const;

    // Time labels.
    void updateLabelsTimeWithCurrentTime(const MediaTime &time);

    // ---- Player state (PlayerStateFollower) -------------------------------------------------

    // The position slider's mirror moved (the rate and item status handlers are the
    // player's state follower's, PlayerStateFollower).
    void sliderTimeDidChange(double value);
    // Gives the timeline's playhead and the ruler's playing time `seconds` (no redraw).
    void setTimelinePlayheadTime(double seconds);

    // ---- Effect classes ---------------------------------------------------------------------

    // Registers the window's effect classes with the filter registry (start-up; every
    // window repeats it and the registry keeps one working entry per name).
    void registerFilterClasses();

    // ==== Filter chain: EffectChain and ChainEditor (model/, chain/) =========================

    // ---- State (EffectChain) ----------------------------------------------------------------

    EffectChain &chain() { return m_assembly->chain(); }
    const EffectChain &chain() const { return m_assembly->chain(); }

    // ---- Parameter sets and keyframes (ChainEditor) -----------------------------------------

    // The chain's editor (chain/ChainEditor), which keeps the panel records.
    ChainEditor &chainEditor();
    const ChainEditor &chainEditor() const;

    // ==== Composition: CompositionRebuild (composition/) =====================================

    // ---- The build and the rebuilds ---------------------------------------------------------

    // The build and the rebuilds are the assembly's CompositionRebuild. Posts
    // "updateImageBrowserView" with this controller as the object.
    void notifyUpdateFrameImages();

    // ---- Empty black tracks (EmptyTrackMaker) -----------------------------------------------

    // A number of seconds (a replacement's, at the insertion time already set), or anything
    // else for the popover's button (its field's duration at the player's time).
    void exportEmptyTrackOfDuration(const QVariant &sender);
    void addEmptyTrackAtCurrentTime(const QUrl &url);
    // The accurate split of clip `index` at `fraction` of its part, through the timeline's
    // cut and split band, as the cut editor does it for the timeline.
    void splitClipAtFraction(qsizetype index, double fraction);

    // ==== Project: ProjectState and ProjectSettings (chain/, model/) =========================

    // ---- Settings and the main medium's bookmark --------------------------------------------

    // Project settings of the window: those in force and the sheet's (see ProjectSettings).
    ProjectSettings &projectSettings() { return m_assembly->projectSettings(); }
    const ProjectSettings &projectSettings() const { return m_assembly->projectSettings(); }

    // ---- Project files (ProjectState) -------------------------------------------------------

    // Writing: the archived project dictionary (empty without a player or a bookmark of the
    // main medium), the dictionary itself, the atomic save to [file URL, optional tag names],
    // the thumbnail's frame, and the undoable clearing of the whole chain when idle.
    QByteArray documentStateData();
    // The project file's writing and reading (chain/ProjectState).
    ProjectState &projectState();
    bool saveDocumentStateToURL(const QVariantList &arguments);
    // Reading a project into the window whose main medium it opened (false, the window
    // unchanged, when the file is not a project dictionary), and what the last load could
    // not find, one line each.
    bool loadDocumentStateFromURL(const QUrl &url);

    // ==== Audio: level meter and player taps (audio/) ========================================

    // The bottom-area layout's two steps for the meter, for the timeline area's height H:
    // attached (H of 400 points or more, and not attached yet) to the area's left column at
    // y = 320 with height H − 330, levels back to 0 and metering on; detached (H below 400,
    // and attached) with metering off, the view kept hidden for a later attach.
    void attachAudioMeteringView(double timelineHeight);
    void detachAudioMeteringView(double timelineHeight);
    bool audioMeteringViewIsAttached() const;

    // Attaches the player tap to the parameters unless they have one.
    void addTapProcessorToAudioTrackParameter(const std::shared_ptr<MutableAudioMixInputParameters> &parameters);
    // What the window's player taps read (audio/): made with the first tap.
    const std::shared_ptr<PlayerTapFeed> &playerTapFeed();
    // Republishes the ranges of the muted clips that are still in the clip list (audio/).
    void updatePlayerTapMuteRanges();

    // ==== Object tracking ====================================================================

    // The object tracking: whether it records, and its requests.
    bool isRecordingFrameTracking() const { return m_isRecordingFrameTracking; }
    void setIsRecordingFrameTracking(bool recording) { m_isRecordingFrameTracking = recording; }
    QVariantList &trackingRequests() { return m_trackingRequests; }
    const QVariantList &trackingRequests() const { return m_trackingRequests; }

    // ==== Document commands and layout (app/Document, app/WindowAnimations) ==================

    // ---- Commands of the window's own ------------------------------------------------------

    // Hides (true) or shows the six icon buttons of the bottom area.
    void hideIconButtons(bool hide);

    // ==== Outlets: the views and controls the window makes, and its neighbours ===============

    // The document whose window this is (null until set).
    Document *document() const;
    void setDocument(Document *document);
    // The window's views and controls and its neighbouring controllers, set as the window
    // builds itself (see WindowOutlets).
    WindowOutlets &outlets() { return m_outlets; }
    const WindowOutlets &outlets() const { return m_outlets; }
    // The window's subsystems and the roles they are handed (see WindowAssembly).
    WindowAssembly &assembly() const { return *m_assembly; }

signals:
    void viewControlsEnabledChanged();

private:
    // The player set-up's side in the window (the assembly's) sets the player flags and the
    // medium's address, publishes the clips to the taps and asks whether the timeline shows.
    friend class WindowPlayerNeighbours;
    void setHasPlayer(bool hasPlayer) { m_hasPlayer = hasPlayer; }
    void setAssetURL(const QUrl &url);
    bool timelineIsShown() const;

    // Makes regular-sized linear sliders under `view` small (depth first): the parade
    // panel's at start-up.
    static void modifySliderSizeOfView(QWidget *view);
    // The steps of awakeFromNib, in their order.
    void registerEffectClassesAndPresetsGroup();
    void resetDisclosuresAndAddEffectMenus();
    void bindEditingControlsToViewControlsEnabled();
    void resetRecordAndIconButtons();
    void observeNotificationsBetweenWindows();
    void resetPreviewPipeline();
    void setupGoToTimePopover();
    void clearChainRecordsAndTimelineControls();
    void resetPlaybackAndProjectDefaults();

    // Connects the controller's observation of the playback's sliderTime to its handler; the player set-up
    // calls it, and repeated calls add nothing.
    void observePlayerState();
    // The window's own step on "playerStateChanged": its play/pause button, its editing
    // switch and, when stopped, the playheads.
    void eventHandlerPlayerState();

    // The frames strip has taken the table: the strip set-up is complete and a project's
    // waiting trim is marked on it.
    void updateVideoFramesCompleted();
    // Removes the control bindings ("enabled", "floatValue", "acceptsMouseEvents",
    // "acceptsDraggedMedia") of the direct subviews of `view` (a panel view), at teardown.
    static void unbindSubviewsOfView(QWidget *view);
    // Publishes the clips to the taps as they stand before the first build (audio/).
    void publishPlayerTapClips();

    // Step 1 of clearPlayer; `silently` (the destructor) cuts the player's signals first.
    void releasePlayerObjects(bool silently);

    // The outlets first: the assembly hands them to the subsystems that work on them.
    WindowOutlets m_outlets;
    // The window's subsystems (the chain, the settings, the playback and the player's
    // helpers, the time controls, the panels' makers), made before the parts below that
    // work through them.
    std::unique_ptr<WindowAssembly> m_assembly = std::make_unique<WindowAssembly>(*this);
    mutable std::mutex m_mutex;
    std::atomic<bool> m_hasPlayer{false};
    QUrl m_assetURL;
    // The player tap reads the controller's flags only while this token lives.
    std::shared_ptr<int> m_tapOwner = std::make_shared<int>(0);
    std::shared_ptr<PlayerTapFeed> m_playerTapFeed;
    // The ranges over which the taps silence the clips' own sound (audio/).
    std::unique_ptr<SoundtrackRangesFollower> m_soundtrackRanges;

    // The window's state behind the accessors above.
    bool m_videoURLIsFromDocument = false;
    bool m_libraryViewIsHidden = false;
    bool m_isRecordingFrameTracking = false;
    QVariantList m_trackingRequests;
    bool m_ignoreTimelineMouseMoved = false;
    // The project file's writing and reading with the window's side of its host; made after
    // the chain's editor, which it works through.
    struct ProjectKeeping;
    struct ProjectKeepingDeleter
    {
        void operator()(ProjectKeeping *keeping) const;
    };
    static ProjectKeeping *makeProjectKeeping(GLVideoController &controller);
    std::unique_ptr<ProjectKeeping, ProjectKeepingDeleter> m_projectKeeping{makeProjectKeeping(*this)};

    QPointer<Document> m_document;
};
