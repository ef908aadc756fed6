#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "composition/ClipMediaOpening.h"
#include "model/FilterEntry.h"
#include "store/ProjectFile.h"

class ChainEditor;
class PanelRecordStore;
class CompositionRebuild;
class DocumentWindow;
class WindowActivity;
class EffectChain;
class PlaybackClock;
class ProjectPlayback;
class UndoManager;
class VideoImage;
struct ProjectSettings;
class ImageBrowserController;
class QSlider;
class QWidget;
class TimelineView;
class VideoCompositionController;

// The window's views a project keeps its view state on, or reads it from: the clip list,
// the frames strip, the timeline, the rate and volume sliders and the video view (whose
// window the alerts go over). Each may be missing.
struct ProjectStateViews
{
    QPointer<VideoCompositionController> videoCompositionController;
    QPointer<ImageBrowserController> imagesBrowserController;
    QPointer<TimelineView> timelineView;
    QPointer<QSlider> videoRateSlider, audioSlider, globalVolumeTimelineSlider;
    QPointer<QWidget> videoView;
};

// The project file of a window: what the window's state is written as (settings, view
// state, drawn records, keyframes, clips, the effect chain with its panels' values and a
// thumbnail), how it is written, and how a project is read back into the window. It keeps
// what the last load could not restore (missing clips, unknown effects, effect media that
// were not found) so that every save writes them back in their places. The file's format
// itself, the clip records and the thumbnail are store/ProjectFile; the stored forms of
// keyframes store/ProjectStoredForms, those of paths and masks their records' own. It works
// on the window's chain through its ChainEditor, reads and sets the view state a project
// keeps on the window's views (the frames strip's selection and markers, the timeline's
// zoom, the rate and volume sliders) and the player's on the playback (ProjectPlayback),
// keeps the main medium's bookmark, rebuilds the composition after a load through
// CompositionRebuild, and asks the rest of the window through DocumentWindow. Main thread
// only, except where said.
class ProjectState
{
public:
    // `activity`: whether the window is closing or idle; `undoManager`: the window's undo
    // stack, emptied by a load (null: none); `clock`: the playback's clock and `playback` what
    // the project keeps of it (the engine's own in a window); `rebuild`: the window's
    // composition build; `panels`: the effect panels' records.
    ProjectState(ChainEditor &editor, const PanelRecordStore &panels, DocumentWindow &window, WindowActivity &activity,
                 UndoManager *undoManager, PlaybackClock &clock, ProjectPlayback &playback, CompositionRebuild &rebuild,
                 const ProjectSettings &settings);
    ~ProjectState();
    // The window's views (see ProjectStateViews), once the window has them.
    void setViews(const ProjectStateViews &views) { m_views = views; }
    ProjectState(const ProjectState &) = delete;
    ProjectState &operator=(const ProjectState &) = delete;

    // The main medium's bookmark data; written on the bookmark queue (a project's opening),
    // read on the main thread.
    QByteArray playerBookmarkData() const;
    void setPlayerBookmarkData(const QByteArray &data);

    // ---- Writing ------------------------------------------------------------------------

    // The archived project dictionary of the window, or empty when there is no player or no
    // bookmark of the main medium can be had. Renews a stale main-medium bookmark and puts
    // each keyframe's values in stored order. While a project opens, the project as it was
    // read: what the window holds of it is not whole until the opening completes.
    QByteArray documentStateData();
    QVariantMap projectDictionary();
    // [file URL, optional tag names]: writes the project atomically; on success the file
    // becomes the document's, with the project type, unchanged. False when nothing was written.
    bool saveDocumentStateToURL(const QVariantList &arguments);
    // The frame the thumbnail shows: the chain's last rendering when there are effects, else
    // the decoded frame; null when there is none.
    QImage imageForDocument() const;
    // Clears the whole chain, each removal undoable, when the window is idle.
    void resetDocumentFilterStateFrom(QObject *sender);
    // The window's paths, masks and keyframes in their stored forms, and back (appending).
    QVariantList convertPathArrayToDocumentData() const;
    QVariantList convertMaskArrayToDocumentData() const;
    QVariantList convertFilterKeyFramesArrayToDocumentData();
    void loadPathArrayFromDocumentData(const QVariantList &paths);
    void loadMaskArrayFromDocumentData(const QVariantList &masks);
    // `entryForIndex` maps a stored chain index to the entry it stands for now.
    void loadFilterKeyFramesArrayFromDocumentData(const QVariantList &keyFrames,
                                                  const std::function<FilterEntryRef(qint64)> &entryForIndex);

    // ---- Reading ------------------------------------------------------------------------

    // Reads a project into the window whose main medium it opened (or opens again, for a
    // revert: what the window holds is replaced): false, the window unchanged, when the file
    // is not a project dictionary. The chain, drawn records,
    // keyframes and view state are restored at once; clips and effect media re-open in the
    // background, then the completion rebuilds the composition once, empties the undo
    // history, seeks to the saved time and tells the user what could not be found.
    bool loadDocumentStateFromURL(const QUrl &url);
    bool loadDocumentStateFromDictionary(const QVariantMap &project, const QUrl &originalURL);
    // The project the window is opening, as its document read it, before the main medium has
    // opened: from now until its load completes the window counts as opening a project (it
    // takes no edit, and a save writes this project), and the load of `url` reads it from here
    // rather than from the file again.
    void projectWillOpen(const QVariantMap &project, const QUrl &url);
    // A project is being opened or read: from projectWillOpen, or the start of a load, to the
    // load's completion.
    bool projectIsOpening() const { return m_opening.has_value(); }
    // Whether a save would write a project: the window has a player, or is opening one (which
    // goes back as read).
    bool canSaveProject() const;
    // The items the last load could not find, one line each ("Clip 3 — path"); empty when
    // everything was there.
    QStringList projectMissingItems() const { return m_projectMissingItems; }

private:
    // Effects of the last load whose name no effect answers to, kept as read (name,
    // dictionaries, value entries, keyframes) and written back before the chain entry that
    // followed them (at the end when it is gone).
    struct StoredEffect
    {
        QString name;
        // The chain indexes the effect took in the file: `slotCount` of them from `first`.
        qsizetype first = 0, slotCount = 1;
        QVariantList parameters, values, keyFrames;
        std::weak_ptr<FilterEntry> before;
        bool atEnd = false;
    };
    // Effects of the last load whose medium could not be found: the media keys of their
    // dictionary and their media value entry, written back while their well stays empty.
    struct OfflineEffectMedium
    {
        std::weak_ptr<FilterEntry> entry;
        qint64 index = 0; // the effect's chain index in the file
        QVariantMap keys;
        QVariantList values;
    };

    struct ProjectLoad;
    // The chain of a load made from its names, a slice on each turn of the event loop, then
    // the rest of the load's pass on the main thread (drawn records, keyframes, values, view
    // state).
    void addProjectEffects(const std::shared_ptr<ProjectLoad> &load);
    void finishProjectPass(const std::shared_ptr<ProjectLoad> &load);
    // The pass's last step: the effects' values, then the window's volume, rate and zoom.
    void applyProjectValues(const std::shared_ptr<ProjectLoad> &load);
    // The load whose effects are being made, or whose values wait for their turn; one it no
    // longer names stops.
    std::weak_ptr<ProjectLoad> m_effectsLoad;
    // Before a project is read into a window that holds one: every clip but the main one
    // goes, and the paths and masks. True when the composition must be rebuilt for it.
    bool giveUpClipsAndDrawnRecords(const QVariantMap &project);
    void loadProjectClips(const std::shared_ptr<ProjectLoad> &load);
    // The clips of the records, made from their opened media (two per record: the clip's and
    // its reversed copy's, then the main clip's reversed copy) in slices, each on a turn of
    // the event loop of its own, and put in the list together after the last, in the records'
    // order; a record whose medium could not be opened becomes an offline clip in its place.
    struct ClipPlacing;
    void openProjectClipBatch(const std::shared_ptr<ProjectLoad> &load, const std::shared_ptr<ClipPlacing> &placing);
    void placeProjectClips(const std::shared_ptr<ProjectLoad> &load, const std::shared_ptr<ClipPlacing> &placing);
    // The clip of record i whose medium (looked for at `url`) is missing, made with the line
    // that names it in the alert, on the thread that found it missing: a hundred thousand of
    // them kept the window's turn busy for most of a project's opening. What depends on the
    // window (the version, the poster's name) is given when it is placed.
    static void makeMissingClip(ClipPlacing &placing, qsizetype i, qint64 mainIndex, const QUrl &url);
    void completeProjectLoad(const std::shared_ptr<ProjectLoad> &load, bool mediaFlag);
    // The rest of the load once the composition is built (`changed`: it was built anew).
    void finishProjectLoad(const std::shared_ptr<ProjectLoad> &load, bool mediaFlag, bool changed);
    // Effects whose medium did not come back: kept with an empty well and named in the report.
    void keepMissingEffectMedia(const std::shared_ptr<ProjectLoad> &load);

    EffectChain &chain() const;
    // The view state a project keeps, on the window's views: the frames strip's selection
    // (start and end seconds) and markers (none without a strip), the timeline's zoom (1
    // without a timeline), the rate slider's stop (5 without a slider); the volume with
    // its two sliders, and the rate set from a stop.
    std::optional<std::pair<double, double>> framesStripSelection() const;
    std::optional<QVariantList> markersArray() const;
    double timelineZoomValue() const;
    float videoRateStop() const;
    void setVolumeWithSliders(float volume);
    void setVideoRateStop(double stop);

    ChainEditor &m_editor;
    // The effect panels' records, which the file's controls are read from and written to.
    const PanelRecordStore &m_panels;
    DocumentWindow &m_window;
    WindowActivity &m_activity;
    UndoManager *const m_undoManager;
    PlaybackClock &m_clock;
    ProjectPlayback &m_playback;
    CompositionRebuild &m_rebuild;
    const ProjectSettings &m_settings;
    ProjectStateViews m_views;
    mutable std::mutex m_bookmarkLock;
    QByteArray m_playerBookmarkData;
    // Lives as long as the state: a load's deferred completion does nothing once it is gone.
    QObject m_lifetime;
    QStringList m_projectMissingItems;
    // The project being opened, as read, and its file.
    struct OpeningProject
    {
        QVariantMap project;
        QUrl url;
    };
    std::optional<OpeningProject> m_opening;
    void setOpening(std::optional<OpeningProject> opening);
    // Clips the last load could not find, each with the record it was read from and its edit
    // fields as placed: written back in its place by every save while the clip stays offline.
    struct OfflineClip
    {
        std::weak_ptr<VideoImage> clip;
        QVariantMap record;
        ProjectFile::ClipEdits placed;
    };
    QList<OfflineClip> m_offlineClipRecords;
    QList<StoredEffect> m_storedEffects;
    QList<OfflineEffectMedium> m_offlineEffectMedia;
    // The markers and the frames strip's selection (start and end seconds) of the last load:
    // written back as they were read while the window has no frames strip to keep them (the
    // host answers nothing for them).
    std::optional<QVariantList> m_readMarkers;
    std::optional<std::pair<double, double>> m_readTrim;
};
