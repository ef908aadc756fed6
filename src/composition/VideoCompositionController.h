#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "composition/ClipClipboard.h"
#include "composition/ClipCommand.h"
#include "composition/ClipCuts.h"
#include "composition/ClipEdits.h"
#include "composition/ClipList.h"
#include "composition/ClipLoading.h"
#include "composition/ClipReversal.h"
#include "composition/CompositionPopovers.h"
#include "composition/VideoCompositionBrowserView.h"
#include "composition/VideoImage.h"
#include "model/CompositionTapState.h"
#include "platform/foundation/Dispatch.h"
#include "platform/media/RenderSnapshot.h"
#include "platform/image/Geometry.h"
#include "platform/imagebrowser/ImageBrowserDataSource.h"

class Asset;
class ClipThumbnails;
class CutCompositionController;
class CompositionHost;
class CompositionPlayer;
class NamedImageTable;
class PlaybackClock;
class PlaybackTransport;
class QAbstractButton;
class QMenu;
class QWidget;
class EmptyTrackMaker;
class UndoManager;
struct ProjectSettings;
class MediaLibrary;
class TimeDisplayMode;
class TimelineMarkers;
class WindowActivity;
class VideoCompositionForegroundLayer;

// The window's views the clips work with, each null where the window has none: the cut
// editor; the video view, over whose window alerts and questions are shown; the bottom
// area's controls, under which a popover is anchored when no clip cell is in sight; and the
// clip strip's and the frames strip's scroll views with the one the bottom area shows now
// (it changes with the window's mode), which say whether the clip strip is in sight.
struct ClipListViews
{
    QPointer<CutCompositionController> cutEditor;
    QPointer<QWidget> videoView;
    QPointer<QWidget> videoControlsView;
    QPointer<QWidget> videoCompositionScrollView;
    QPointer<QWidget> videoFramesScrollView;
    std::function<QWidget *()> scrollViewInWindow;
};

// What the clips work with beside their host, none of it owned: the window's clock
// (without it no player item counts as ready), the document's undo
// manager (without it edits register no undo), the project's settings (without them a
// main-track clip keeps its own size), the window's time display (without it new clips
// show their times in seconds), its media library (without it no library file is known and
// nothing is imported), the document's markers (without them there are none) and the
// window's activity (without it the window is never closing nor working).
struct ClipListNeighbours
{
    PlaybackClock *clock = nullptr;
    UndoManager *undoManager = nullptr;
    const ProjectSettings *projectSettings = nullptr;
    const TimeDisplayMode *timeDisplayMode = nullptr;
    MediaLibrary *library = nullptr;
    TimelineMarkers *markers = nullptr;
    const WindowActivity *activity = nullptr;
    PlaybackTransport *transport = nullptr;
    // The player the compositions are built for: its video composition tells whether a
    // transition is built.
    CompositionPlayer *player = nullptr;
};

// The clip list of one window: the front through which the window, the strips and the
// playback controller reach the clips. The list and the making of clips live in ClipList,
// the thumbnails in ClipThumbnails, the clipboards in ClipClipboard, the cuts and splits in
// ClipCuts; the window's playback controller is
// reached through the CompositionHost the window installs. The clip commands not built yet
// are virtual no-ops that their subsystems override. Main thread only.
class VideoCompositionController : public QObject,
                                   public ImageBrowserDataSource,
                                   public ImageBrowserDelegate,
                                   public ImageBrowserDraggingDestination
{
    Q_OBJECT
    // Bound to the playback controller's viewControlsEnabled: clip edits from the views
    // are allowed only while on.
    Q_PROPERTY(bool videoControllerAcceptsMouseEvents READ videoControllerAcceptsMouseEvents WRITE
                   setVideoControllerAcceptsMouseEvents NOTIFY videoControllerAcceptsMouseEventsChanged)

public:
    // The index that appends.
    static constexpr qsizetype NotFound = ClipList::NotFound;

    // Posters are named in `names` (the application's table unless a test gives its own).
    explicit VideoCompositionController(QObject *parent = nullptr);
    explicit VideoCompositionController(NamedImageTable &names, QObject *parent = nullptr);
    ~VideoCompositionController() override;

    // The window's playback controller as the clips see it, and the neighbours; installed by
    // the window (the controller owns the host) before the medium opens. Without a host,
    // clips are made with the default settings and nothing is rebuilt.
    void setHost(std::unique_ptr<CompositionHost> host, const ClipListNeighbours &neighbours = {});
    CompositionHost *host() const;
    PlaybackClock *clock() const { return m_neighbours.clock; }
    // The window's views, once the window has made them.
    void setViews(const ClipListViews &views) { m_views = views; }
    const ClipListViews &views() const { return m_views; }
    UndoManager *undoManager() const { return m_neighbours.undoManager; }
    TimelineMarkers *markers() const { return m_neighbours.markers; }
    const WindowActivity *activity() const { return m_neighbours.activity; }
    PlaybackTransport *transport() const { return m_neighbours.transport; }
    CompositionPlayer *player() const { return m_neighbours.player; }
    MediaLibrary *library() const { return m_neighbours.library; }
    // The window alerts and questions are shown over (null without a video view).
    QWidget *alertWindow() const;
    // New clips show their times as "HH:mm:ss" instead of seconds.
    bool globalTimeIsInMinutes() const;

    // The set-up once the window is loaded: empty lists and clipboards, the version counter
    // at 0, new clips appended, not working.
    void awakeFromNib();

    // The clips in playing order (replaced whole only by the set-up and the reorder's undo).
    const QList<VideoImageRef> &videoImages() const;
    void setVideoImages(QList<VideoImageRef> clips);
    // The list itself: its clip records, their making and the clip-set edits.
    ClipList &clipList() const { return *m_clips; }

    // Set while clips are loaded, copied, cut, reversed or rebuilt; the clip commands do
    // nothing meanwhile.
    bool videoCompositionIsWorking() const { return m_videoCompositionIsWorking; }
    void setVideoCompositionIsWorking(bool working) { m_videoCompositionIsWorking = working; }
    bool videoControllerAcceptsMouseEvents() const { return m_videoControllerAcceptsMouseEvents; }
    void setVideoControllerAcceptsMouseEvents(bool accepts)
    {
        if (m_videoControllerAcceptsMouseEvents == accepts)
            return;
        m_videoControllerAcceptsMouseEvents = accepts;
        emit videoControllerAcceptsMouseEventsChanged();
    }
    // The selected clips of the clip strip (`imageBrowserView`), kept as the strip's selection
    // changes: the window's commands are enabled from it.
    const QList<qsizetype> &selectionIndexes() const { return m_selectionIndexes; }
    void setSelectionIndexes(const QList<qsizetype> &indexes) { m_selectionIndexes = indexes; }
    // The strip's selected clips, in list order, and the first of them (0 without any).
    ImageBrowserIndexes selectedClipIndexes() const;
    qsizetype firstSelectedIndexOrZero() const;
    // The document's commands: indexOfMenuItem becomes the strip's first selected clip; false
    // (nothing chosen) while edits are off, while busy or without a selection.
    bool chooseFirstSelectedClip();
    // The window's cut editor (null without one).
    CutCompositionController *cutEditor() const;
    // The strip shows the clip as it now is (reversed or not) at once.
    void showClipAnew(VideoImage &clip);
    // A new clip's undo step (its removal), the strip and the rebuild.
    void registerAddedClip(const VideoImageRef &clip, bool rebuild);
    // Whether a selected clip's file is missing: such a clip can be neither copied,
    // duplicated, reversed, cut nor split.
    bool selectionHoldsOfflineClip() const;
    void imageBrowserSelectionDidChange(ImageBrowser *browser) override;
    // The window's clip and effect clipboards, with their commands.
    ClipClipboard &clipboard() { return *m_clipboard; }
    const ClipClipboard &clipboard() const { return *m_clipboard; }
    // Where the next new clip goes (NotFound: at the end); the clip the menus act on.
    qsizetype indexOfDroppedItem() const { return m_indexOfDroppedItem; }
    void setIndexOfDroppedItem(qsizetype index) { m_indexOfDroppedItem = index; }
    qsizetype indexOfMenuItem() const { return m_indexOfMenuItem; }
    void setIndexOfMenuItem(qsizetype index) { m_indexOfMenuItem = index; }
    // The clip strip; its "currentPercentTime" is the position chosen on it (0 to 1).
    VideoCompositionBrowserView *imageBrowserView() const { return m_imageBrowserView; }
    void setImageBrowserView(VideoCompositionBrowserView *strip) { m_imageBrowserView = strip; }
    // The answer given when the current drag entered the strip.
    Qt::DropAction dragOperation() const { return m_dragOperation; }

    // The window's "Editor" and "Cut/Split" buttons (the window makes them).
    QAbstractButton *editorButton() const;
    void setEditorButton(QAbstractButton *button);
    QAbstractButton *cutButton() const;
    void setCutButton(QAbstractButton *button);

    // The document's remove and replace commands: on the strip's first selected
    // clip (remove: its whole selection), while edits are allowed and nothing works.
    virtual void removeVideoFrom(QObject *sender);
    virtual void removeAndReplaceEmptyVideoFrom(QObject *sender);
    // Whether reversal, removal and replacement by an empty track do their work (the same
    // rule for their items and buttons).
    virtual bool canCutReverseAndRemoveClips() const { return true; }
    // Whether cut, split and the cut editor do their work (the same rule for their items
    // and buttons).
    virtual bool canCutAndSplitClips() const { return true; }
    // Removes clip indexOfMenuItem, or the strip's selection when it holds two or more
    // clips, never the main-track clip: one undo step, the strip reloaded and a rebuild.
    // The popovers close even when nothing is removed.
    virtual void removeVideo(QObject *sender);
    // Removes clip indexOfMenuItem as removeVideo does and asks for a black clip of its
    // playing length where its part began (a second undo step); nothing for the main-track
    // clip, an index outside the list or while busy.
    virtual void removeAndReplaceEmptyVideo(QObject *sender);
    // Whether the replace command would act on the strip's first selected clip: not the
    // main-track clip, a playing length a black clip can have, the player's item ready and
    // nothing working (the command is enabled only then).
    bool canReplaceSelectedClipWithEmptyTrack() const;
    // [file URL, dropped on the strip, black frames]: the one entry through which a clip is
    // added from a file. A drop goes into the gap under the drop point, a black-frames
    // request keeps the indexOfDroppedItem its sender set, anything else appends; a file of
    // the "Media Library" folder that the library lists loads through its library entry
    // after a zero delay. False when refused (busy, fewer than three elements, not a movie
    // or audio file); otherwise the loader's answer.
    virtual bool addVideo(const QVariantList &request);
    // Whether addVideo and the empty-track popover change the clip list (the document's
    // black-frames and empty-track commands are enabled by it).
    virtual bool canAddClips() const { return true; }
    // "Other Files", where the black-frames clip lives.
    virtual QString getAppSupportOthersPath() const;
    virtual void clearForegroundLayerOwner();

    // ---- The clip strip -----------------------------------------------------------------

    // The strip's part of the set-up: its look and behaviour, the controller as its data
    // source, delegate and drop target, its overlay, and the cut/split clicks observed.
    void setUpClipStrip(VideoCompositionBrowserView *strip);
    // The strip's overlay; null without a strip.
    VideoCompositionForegroundLayer *foregroundLayer() const;

    qsizetype numberOfItemsInImageBrowser(ImageBrowser *browser) override;
    ImageBrowserItemRef imageBrowserItemAtIndex(ImageBrowser *browser, qsizetype index) override;
    // The picture of the lowest index goes on the pasteboard as LZW TIFF; the answer is the
    // number of indexes.
    qsizetype imageBrowserWriteItemsAtIndexes(ImageBrowser *browser, const ImageBrowserIndexes &indexes,
                                              QMimeData *pasteboard) override;
    // The clips at `indexes` move together, in their order, into the gap before
    // `destination` (the timeline calls it without a browser): one undo step and a rebuild,
    // none when the order is unchanged. False while busy.
    bool imageBrowserMoveItemsAtIndexes(ImageBrowser *browser, const ImageBrowserIndexes &indexes,
                                        qsizetype destination) override;
    // {"vUntoItemsArray": the clips in the order to restore}: registers the current order
    // and restores that one, so undo and redo alternate.
    void moveItemsUndoOperation(const QVariant &record);

    // The strip's cut/split click: the cut editor opens on the clicked clip.
    void leftMouseAccurateCutSplit();

    Qt::DropAction draggingEntered(const QMimeData *data) override;
    Qt::DropAction draggingUpdated(const QMimeData *data) override;
    bool performDragOperation(const QMimeData *data) override;

    // The main clip, made by the player set-up once its medium is loaded: first the render
    // size the clip's transform is computed for, then the clip itself for the loaded asset
    // (appended to videoImages, the strip reloaded).
    virtual void setMainTrackRenderSize(const Size &size);
    virtual void setupMainTrackWithAsset(const std::shared_ptr<Asset> &asset);

    // ---- Making clips ---------------------------------------------------------------------

    // A new clip of [poster, file URL, asset], placed at indexOfDroppedItem after raising the
    // version; no rebuild and no undo (the loading operations do both). Null without an asset.
    VideoImageRef updateDataSourceWithArray(const ClipSource &source);
    // A clip of no list; with `updatePasteboardArray` it becomes the clip clipboard's only
    // element. The copy operations fill in the rest of it.
    VideoImageRef copyVideoImageWithArray(const ClipSource &source, bool updatePasteboardArray);

    // ---- Thumbnails ------------------------------------------------------------------------

    // Makes the thumbnails of the clip at `index` and leaves `group` once they are in (at
    // once for a clip that has them, or that is not listed); the caller entered it once.
    void previewThumbnailsForIndex(qsizetype index, const DispatchGroupRef &group);
    // The thumbnail refresh that ends a rebuild, at its least: every clip's thumbnails, then
    // on the main thread videoCompositionIsWorking cleared and `completion` run.
    void updateThumbnailsOfAllClips(std::function<void()> completion = {});
    ClipThumbnails &thumbnails() const;

    // ---- The clip-set undo pair ----------------------------------------------------------
    // {"vUndoImages": the clips, "vUndoIndexes": their positions}: take the clips out that
    // still stand at their positions (never the main-track clip), or put them back; each
    // registers the other, closes the popovers, reloads the strip and rebuilds.
    void removeVideoUndoOperation(const QVariant &record);
    void addVideoUndoOperation(const QVariant &record);

    // ---- What the audio taps read ------------------------------------------------------

    // Publishes the last build's tap state; the taps acquire it on the audio thread.
    void publishTapState(CompositionTapStateRef state) { m_tapSnapshot.publish(std::move(state)); }
    RenderSnapshot<CompositionTapState> &tapSnapshot() { return m_tapSnapshot; }

    // ---- Clip commands and go-to --------------------------------------------------------------

    // One item of the clip menu: its title, the command it runs, whether it can be chosen.
    struct ClipMenuItem
    {
        QString title;
        ClipCommand command{};
        bool enabled = true;
        bool isSeparator = false;
        static ClipMenuItem separator() { return ClipMenuItem{{}, {}, false, true}; }
    };
    // The "Item Menu" of clip `index`, in order: with cutButton off it starts with the cut
    // editor's commands.
    QList<ClipMenuItem> clipMenuItems(qsizetype index) const;
    // The clip menu, nothing while busy or while edits are off.
    void imageBrowserCellWasRightClickedAtIndex(ImageBrowser *browser, qsizetype index, QMouseEvent *event) override;
    // The clip menu last shown.
    QMenu *itemMenu() const;
    // Runs a clip menu item's command on clip indexOfMenuItem.
    void runClipCommand(ClipCommand command, QObject *sender);
    // The timeline's clip commands, one main-loop turn later (the cut editor at once).
    void runClipCommandFromTimeline(ClipCommand command, QObject *object);

    void duplicateVideoButtonFrom(QObject *sender);
    void duplicateVideoWithCurrentTrimButtonFrom(QObject *sender);
    void trimVideoButtonFrom(QObject *sender);
    void scaleVideoButtonFrom(QObject *sender);

    // The player to the start or end of clip indexOfMenuItem, or to the start of its
    // outgoing transition (within the player's tolerance, not playing).
    void goToSelectedStartTime(QObject *sender);
    void goToSelectedEndTime(QObject *sender);
    void goToTransitionStart(QObject *sender);
    // Where the last build put the clip's transition into the next clip; none when it built none.
    std::optional<double> builtTransitionStart(const VideoImageRef &clip) const;

    // The cuts and splits of the clips, with the precision editor's opening on a clip.
    ClipCuts &cuts() const { return *m_cuts; }
    // The clip edits of the popovers and the timeline.
    ClipEdits &edits() { return *m_edits; }
    const ClipEdits &edits() const { return *m_edits; }
    // The loading of media into clips.
    ClipLoading &loading() { return *m_loading; }
    const ClipLoading &loading() const { return *m_loading; }
    // The popovers over the clips, with their controls and the checks and closing of all of them.
    CompositionPopovers &popovers() { return *m_popovers; }
    const CompositionPopovers &popovers() const { return *m_popovers; }
    // The reversal of the clips, with its reverse command and its sheet.
    ClipReversal &reversal() { return *m_reversal; }
    // The empty black tracks of the window (the playback controller fronts them).
    EmptyTrackMaker &emptyTracks();

signals:
    void videoControllerAcceptsMouseEventsChanged();
    // Pictures of the clips' thumbnails or posters came in: the views that show them draw
    // again (the clip strip does on its own).
    void clipPicturesMade();

private:
    bool editsAllowedAndIdle() const;
    bool isClipIndex(qsizetype index) const;
    bool clipCanBeReplacedWithEmptyTrack(qsizetype index) const;
    // Takes out (or with `insert` puts back) the recorded clips, registering the inverse.
    void applyClipSetEdit(const QVariant &record, bool insert);

    std::unique_ptr<EmptyTrackMaker> m_emptyTracks;
    std::unique_ptr<CompositionHost> m_host;
    ClipListNeighbours m_neighbours;
    ClipListViews m_views;
    std::unique_ptr<ClipList> m_clips;
    std::unique_ptr<ClipThumbnails> m_thumbnails;
    RenderSnapshot<CompositionTapState> m_tapSnapshot;

    // The state behind the accessors above.
    bool m_videoCompositionIsWorking = false;
    bool m_videoControllerAcceptsMouseEvents = false;
    QList<qsizetype> m_selectionIndexes;
    std::unique_ptr<ClipClipboard> m_clipboard;
    std::unique_ptr<ClipReversal> m_reversal;
    std::unique_ptr<CompositionPopovers> m_popovers;
    std::unique_ptr<ClipLoading> m_loading;
    std::unique_ptr<ClipEdits> m_edits;
    std::unique_ptr<ClipCuts> m_cuts;
    qsizetype m_indexOfDroppedItem = NotFound;
    qsizetype m_indexOfMenuItem = NotFound;
    QPointer<VideoCompositionBrowserView> m_imageBrowserView;
    Qt::DropAction m_dragOperation = Qt::IgnoreAction;
    QPointer<QAbstractButton> m_editorButton, m_cutButton;
    QPointer<QMenu> m_itemMenu;
};
