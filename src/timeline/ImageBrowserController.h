#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

#include "composition/VideoFrameImage.h"
#include "controls/ContextMenuModel.h"
#include "model/MarkerRecord.h"
#include "platform/imagebrowser/ImageBrowserDataSource.h"
#include "platform/media/MediaTime.h"
#include "platform/media/TimeRange.h"
#include "model/TimelineMarkers.h"
#include "platform/foundation/UndoManager.h"

class ImageBrowserView;
class PlaybackClock;
class PlaybackTransport;
class TimeDisplayMode;
class WindowActivity;
class TimelineThumbnails;
class QAbstractButton;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QWidget;
class UndoManager;
class VideoCompositionController;
class VideoImage;

// A cell of the frames strip: its thumbnail, its composition time and the strip's version
// it was made in, titled "%.1f s" or "HH:mm:ss". The precision editor's cells are the same.
using FrameImage = VideoFrameImage;

// The frames strip of one window: it turns the thumbnail table into the strip's cells, owns
// the document's markers (kept sorted by time; the timeline, its ruler, the clip strip's
// overlay and the project read them here), opens the strip's "Time Menu" and builds the
// application's markers submenu.
//
// A marker is a value; each listed marker also has an identity of its own, so that the
// one the naming popover names stays the one it was chosen for while others come and go,
// and an undone removal brings back that very marker. Adding, naming, renaming and removing
// a marker (from the strip, the timeline or the document's command) is one undo step each on
// the window's undo stack, which marks the document modified; a project's markers read in
// register none. Main thread only.
// The window's views the frames strip's controller works with: the clips with their
// popovers, the timeline with its button and area, the position slider with the go-to-time
// popover under it, and the scroll view in the window (the bottom area's current strip,
// asked each time). Any of them may be missing.
struct ImageBrowserViews
{
    QPointer<VideoCompositionController> clips;
    QPointer<QWidget> timelineView;
    QPointer<QAbstractButton> timelineButton;
    QPointer<QWidget> timelineBackgroundView;
    QPointer<QWidget> videoSlider;
    QPointer<QWidget> gotoTimePopover;
    QPointer<QLabel> gotoTimeLabel;
    QPointer<QLineEdit> gotoTimeTextField;
    std::function<QWidget *()> scrollViewInWindow;
};

class ImageBrowserController : public QObject,
                               public TimelineMarkers,
                               public ImageBrowserDataSource,
                               public ImageBrowserDelegate
{
    Q_OBJECT

public:
    static constexpr qsizetype NotFound = -1;
    // The commands of the "Time Menu" and of the application's markers submenu.
    enum Command {
        GotoTimeVideo = 1,
        AddPlayerTimeMarker,
        AddMarkerVideo,
        GoToMarkerTime,
        UpdateFramesStartToMarkerTime,
        UpdateFramesEndToMarkerTime,
        RenameMarker,
        RemoveMarkerVideo,
    };

    // `clock`: the window's clock, whose player's time markers are added at; `transport`: its
    // seeks and lengths; `timeDisplay`: how the window shows times (the cells' and markers'
    // titles); `activity`: whether the window is idle (a right click seeks only then). The
    // window's views come once it has made them (setViews).
    ImageBrowserController(PlaybackClock &clock, PlaybackTransport &transport, const TimeDisplayMode &timeDisplay,
                           const WindowActivity &activity, QObject *parent = nullptr);
    ~ImageBrowserController() override;

    // The window's thumbnail table, which places composition times on the strip; without it
    // (a strip of no window) every command does nothing.
    void setThumbnails(const TimelineThumbnails *thumbnails) { m_thumbnails = thumbnails; }
    // The window's undo stack, on which the marker edits register their steps (none without).
    void setUndoManager(UndoManager *undo) { m_undo = undo; }
    void setViews(const ImageBrowserViews &views) { m_views = views; }
    // The strip view: the controller becomes its data source and delegate and gives it its
    // overlay, which draws the handles of the selected range, the markers and the clips'
    // names of `clips` over the cells.
    void setImageBrowserView(ImageBrowserView *view, VideoCompositionController *clips);
    QPointer<QWidget> imageBrowserView;
    ImageBrowserView *stripView() const;

    // ---- Cells -----------------------------------------------------------------------------

    // Rebuilds the cells from the images and their times (seconds of media times; same
    // length), reloads the strip and posts "updateVideoFramesCompleted" with the strip view.
    // A cell's item is made when the strip (or anyone) asks for it.
    void updateDataSourceWithArray(const QList<ClipPicture> &images, const QList<MediaTime> &times);
    qsizetype frameCount() const { return m_cellPictures.size(); }
    // The item of cell `index`; null past the cells.
    std::shared_ptr<FrameImage> frameImage(qsizetype index);
    quint64 frameVersion() const { return m_frameVersion; }
    // The cells' titles follow the window's time display.
    virtual void setFrameImagesTimeIsInMinutes(bool inMinutes);

    qsizetype numberOfItemsInImageBrowser(ImageBrowser *browser) override;
    ImageBrowserItemRef imageBrowserItemAtIndex(ImageBrowser *browser, qsizetype index) override;
    void imageBrowserCellWasRightClickedAtIndex(ImageBrowser *browser, qsizetype index, QMouseEvent *event) override;
    void imageBrowserBackgroundWasRightClicked(ImageBrowser *browser, QMouseEvent *event) override;

    // ---- Markers ---------------------------------------------------------------------------

    QList<MarkerRecord> markersArray() const override { return m_markers; }
    // A project's markers, as read (their order kept); and as written, with the two keys.
    void setMarkersArray(const QList<MarkerRecord> &markers);
    void setStoredMarkers(const QVariantList &markers);
    QVariantList storedMarkers() const;
    // The marker the naming popover names (NotFound when none, or when it was removed).
    qsizetype currentSelectedMarker() const;
    void setCurrentSelectedMarker(qsizetype index);
    // The name commit of the naming popover: the selected marker keeps its time and takes
    // `name` (an undo step when the name changes). False when there is none.
    bool renameSelectedMarker(const QString &name) override;

    // A marker at the player's time (when its item is ready), or at a strip x, then the
    // naming popover. Also the document's and the precision editor's add-marker command.
    virtual void addPlayerTimeMarkerFrom(QObject *sender);
    void addMarkerVideo(double stripX);
    // The naming popover for, or the removal of, the latest marker within a second of
    // the strip time under x.
    void renameMarkerFrom(double stripX);
    void removeMarkerVideo(double stripX);
    // The removal of marker `index`, undone by putting the same marker back (sorted) and
    // redone by taking it out again.
    bool removeMarkerWithUndo(qsizetype index) override;
    // The naming popover for marker `index` (nothing for NotFound).
    void renameMarkerAt(qsizetype index) override;
    void addPlayerTimeMarker() override { addPlayerTimeMarkerFrom(nullptr); }
    // Seeks to the marker time, within the composition.
    void goToMarkerTime(double seconds);
    // The strip's selection from the marker to the end handle, or from the start handle to
    // the marker, by the handles' rules; nothing when the range would be empty.
    void updateFramesStartToMarkerTime(double seconds);
    void updateFramesEndToMarkerTime(double seconds);
    void gotoTimeVideo();

    // ---- The selection between the handles --------------------------------------------------

    // The selection as a project keeps it (start and end seconds of composition time): when
    // a handle moves, each handle's fraction of the strip's width times the composition's
    // duration, the earlier first. Handles put where a project's selection was give its
    // times exactly: placing them went through the player's time scale and the strip's
    // width, which would move the times by a fraction of a frame at every save. The strip's
    // width follows its cells and its height; the handles keep their times through it.
    std::pair<double, double> selectedTimes() const;
    // A project's selection, kept as read until the load has put the handles there (a save
    // in the meantime writes it as read).
    void setSelectedTimes(double start, double end);
    // The times of handles at x in a strip `width` wide over `duration` seconds: fractions
    // clamped to 0..1 (not a number counting as 0), the earlier first.
    static std::pair<double, double> timesForHandles(double startX, double endX, double width, double duration);
    // The range between the handles through the thumbnail table (the clips' speeds and parts
    // counted), at the medium's time scale; the empty range without handles or a span.
    virtual TimeRange currentSelectedTimeRange() const;

    // Whether the document's Add Marker command can act: the window has a player whose
    // item is ready.
    virtual bool canAddMarkers() const;

    // Composition seconds under a strip x (the strip's width from its cells).
    double timeForStripX(double x) const;
    // The latest marker within 1.0 s of `seconds`; NotFound when none.
    qsizetype indexOfMarkerNearTime(double seconds) const;
    // "name - time text", or the time text of an unnamed marker.
    QString markerTitle(const MarkerRecord &marker) const;

    // ---- Menus -----------------------------------------------------------------------------

    // The "Time Menu" for a right click at strip x.
    ContextMenuItems timeMenuItems(double stripX) const;
    // Runs a command of the menus with its item's represented object.
    void runCommand(int command, const QVariant &object);
    // Shows the "Time Menu" at the event, after clearing the strip's selection.
    void gotoTimeWithEvent(QMouseEvent *event);
    QMenu *timeMenu() const;
    // The application's markers submenu: one item per marker going to it, or a disabled
    // "No markers".
    ContextMenuItems appMenuItemsForMarkers() const;
    virtual void updateAppMenuForMarkers(QAction *item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // The markers changed (added, named, removed, read).
    void markersChanged();

private:
    // Inserts keeping the order by time; the new marker goes after equal ones.
    qsizetype insertSorted(const MarkerRecord &marker, quint64 id);
    void removeAt(qsizetype index);
    // The undo and redo steps of the marker edits, each registering its inverse: putting a
    // marker back and taking it out again (the record: the marker and its identity), and
    // giving a marker a name (the record: its identity and the name).
    void putBackMarker(const QVariant &record);
    void takeOutMarker(const QVariant &record);
    void nameMarker(const QVariant &record);
    void registerUndo(void (ImageBrowserController::*action)(const QVariant &), const QVariant &record);
    qsizetype indexOfId(quint64 id) const;
    void addMarkerAtTime(double seconds, bool fromPlayer);
    void redisplay();
    // A marker time as the menus write it: the composition's first clip's time text
    // ("HH:mm:ss" or "%.2f s"); without a clip, by the window's time display.
    QString markerTimeText(double seconds) const;
    bool timelineIsShown() const;
    void timelineNeedsDisplay();
    // The clip list's marker-name popover, emptied or filled with `name`: under the position
    // slider, or above the timeline area or the scroll view in the window.
    enum class MarkerNameAnchor { VideoSlider, TimelineBackground, ScrollViewInWindow };
    void showMarkerNamePopover(const QString &name, MarkerNameAnchor anchor) const;
    bool accurateCompositionPopoverIsShown() const;
    // The clips in playing order (none without the clip list), and the composition seconds
    // at a fraction of the strip's width.
    QList<std::shared_ptr<VideoImage>> clips() const;
    double timeForPercent(double fraction) const;
    double stripWidth() const;
    // Composition seconds at the end (or start) handle of the strip's selection.
    double handleTime(bool endHandle) const;
    void selectFramesRange(double start, double length);
    // The handles' times from where they stand, and the handles put at times (strip x
    // proportional to time).
    std::pair<double, double> handlesTimes() const;
    void placeHandlesAtTimes(const std::pair<double, double> &times);
    void handlesDidMove();

    PlaybackClock &m_clock;
    PlaybackTransport &m_transport;
    const TimeDisplayMode &m_timeDisplay;
    const WindowActivity &m_activity;
    ImageBrowserViews m_views;
    const TimelineThumbnails *m_thumbnails = nullptr;
    QPointer<UndoManager> m_undo;
    QPointer<ImageBrowserView> m_stripView;
    QList<ClipPicture> m_cellPictures;
    QList<MediaTime> m_cellTimes;
    // The items made so far, by cell.
    QHash<qsizetype, std::shared_ptr<FrameImage>> m_frameImages;
    quint64 m_frameVersion = 0;
    QList<MarkerRecord> m_markers;
    QList<quint64> m_markerIds;
    quint64 m_nextMarkerId = 1;
    // 0: none.
    quint64 m_selectedMarkerId = 0;
    QPointer<QMenu> m_timeMenu;
    // The selection's times, kept as the handles move and given back to them when the
    // strip's width changes; the last project's, given back exactly while the handles
    // stand where it put them.
    std::pair<double, double> m_selection{0.0, 0.0};
    std::optional<std::pair<double, double>> m_readSelection;
    // A project's selection was read and its handles are not placed yet.
    bool m_readPending = false;
    bool m_placingHandles = false;
    QSizeF m_cellSize;
};
