#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QScrollArea>
#include <QSlider>
#include <QStaticText>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

#include "composition/ClipCommand.h"
#include "composition/TimelineClipState.h"
#include "timeline/ClipBlocks.h"
#include "timeline/TimelineDragState.h"
#include "controls/ContextMenuModel.h"
#include "model/EffectChain.h"
#include "model/capabilities/FramesDrawingEffect.h"

class CutCompositionController;
class EffectRowCommands;
class EffectVideoViews;
class QMenu;
struct KeyFrame;
class QMimeData;
class FilterTimesView;
class TimelineMarkers;
class TimelineTimesView;
class CompositionPlayer;
class PlaybackClock;
class PlaybackTransport;
struct ProjectSettings;
class TimeDisplayMode;
class VideoCompositionController;

// What the timeline reads and asks of the rest of its window: the clips and the cut editor,
// the effect rows and the chain behind them with its edits, the player, the markers, and
// the controls bar the zoom popover opens over. Any of them may be missing (a bare view
// draws nothing and edits nothing).
struct TimelineNeighbours
{
    QPointer<VideoCompositionController> clips;
    QPointer<CutCompositionController> cutEditor;
    QPointer<FilterTimesView> filterTimesView;
    EffectChain *chain = nullptr;
    // The window's clock (the player's time and readiness), its seeks and lengths, how it
    // shows times, the document's settings, and the player as the compositions see it (the
    // muted clips, the hover scrub's go-ahead).
    PlaybackClock *clock = nullptr;
    PlaybackTransport *transport = nullptr;
    const TimeDisplayMode *timeDisplay = nullptr;
    ProjectSettings *settings = nullptr;
    CompositionPlayer *player = nullptr;
    EffectRowCommands *effectRows = nullptr;
    EffectVideoViews *effectVideos = nullptr;
    TimelineMarkers *markers = nullptr;
    QPointer<QWidget> videoControlsView;
    // Where the clip-name popover opens: under the position slider, or above the bottom
    // area's strip (the window's current one) while the precision editor is shown.
    QPointer<QWidget> videoSlider;
    std::function<QWidget *()> scrollViewInWindow;
};

// The widgets of the window the timeline works with: the scroll view it lies in and the
// ruler over it, the zoom popover's two sliders (made by makeZoomPopover), and the tool
// bar's buttons whose modes it follows and switches. Any of them may be missing.
struct TimelineViews
{
    QPointer<QScrollArea> timelineScrollView;
    QPointer<TimelineTimesView> timelineTimesView;
    QPointer<QSlider> zoomSlider;
    QPointer<QSlider> zoomVerticalSlider;
    QPointer<QAbstractButton> cutSplitButton, trimButton, reorderFiltersButton, moveFiltersButton, timelineCutButton,
        timelineSplitButton;
};

// The timeline of a document window: one row of clip blocks (the composition's clips in
// playing order) and above it one row per effect, over a time axis the ruler
// (TimelineTimesView) labels. This class keeps the timeline's state between events, its
// geometry and zoom, its drawing, its hit-testing and its mouse editing; the clip list, the cut editor and
// the chain's editor do the edits it asks for, each with its undo step.
//
// Coordinates. The view works in points with y growing upwards from its bottom edge (the
// clip row is y 0 to frameHeight, the effect rows stack above it); toWidget() and
// fromWidget() are the one place where they meet Qt's downward y, at paint and event time.
// A composition time t of D seconds lies at x = t / D × W, W = min(B, D / timelineDuration × B)
// for a bounds width B (compositionWidth()).
//
// The mouse editing's state between events is a record of its own (TimelineDragState),
// kept by the view whose press, drag and release steps run it. Indices hold NotFound when
// nothing is meant. Every property is a plain store: its setter changes nothing else and
// redraws nothing.
//
// Main thread only.
class TimelineView : public QWidget, public TimelineClipState
{
    Q_OBJECT

public:
    explicit TimelineView(QWidget *parent = nullptr);
    ~TimelineView() override;

    static constexpr qsizetype NotFound = TimelineClipState::NotFound;

    // The window's parts it works with; the chain is observed from now on (its changes
    // redraw the view and give it its height).
    void setNeighbours(const TimelineNeighbours &neighbours);
    const TimelineNeighbours &neighbours() const { return m_n; }

    // The window's widgets it works with (see TimelineViews).
    const TimelineViews &views() const { return m_views; }
    void setViews(const TimelineViews &views) { m_views = views; }

    // ---- Scale, size and layout ------------------------------------------------------------

    // Seconds the whole width stands for; points per second at zoom 1; the horizontal zoom
    // (1/6 to 11) and the vertical one.
    double timelineDuration() const { return m_timelineDuration; }
    void setTimelineDuration(double seconds) { m_timelineDuration = seconds; }
    double timelineScaleFactor() const { return m_timelineScaleFactor; }
    double zoomValue() const { return m_zoomValue; }
    void setZoomValue(double value) { m_zoomValue = value; }
    double zoomVerticalValue() const { return m_zoomVerticalValue; }
    // The clip row: its height at vertical zoom 1 and now, its margins (blocks are inset by
    // half of each); the height of a frame-strip effect row at vertical zoom 1; the width of
    // the clip row's outlines.
    double frameBaseHeight() const { return m_frameBaseHeight; }
    double frameHeight() const { return m_frameHeight; }
    void setFrameHeight(double height) { m_frameHeight = height; }
    double frameHoffset() const { return m_frameHoffset; }
    void setFrameHoffset(double offset) { m_frameHoffset = offset; }
    double frameWoffset() const { return m_frameWoffset; }
    void setFrameWoffset(double offset) { m_frameWoffset = offset; }
    double frameFilterBaseHeight() const { return m_frameFilterBaseHeight; }
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width) { m_lineWidth = width; }
    // The playhead, seconds.
    double currentTimelineTime() const { return m_currentTimelineTime; }
    void setCurrentTimelineTime(double seconds) { m_currentTimelineTime = seconds; }

    // ---- Mouse editing -----------------------------------------------------------------------

    // What the press, drag and release steps keep between events (the tools, the selection,
    // the drag, the cut/split range, the magnet, the hover scrub); see TimelineDragState.
    TimelineDragState &drag() { return m_drag; }
    const TimelineDragState &drag() const { return m_drag; }
    // The selected effect row (NotFound for none), which the document's effect commands act
    // on; the effect rows of the bottom area choose it too.
    void setIndexOfSelectedFilter(qsizetype row);
    // What the clip edits read of the drag that sends them.
    qsizetype currentSelectedBlock() const override { return m_drag.currentSelectedBlock; }
    double currentSeekTime() const override { return m_drag.currentSeekTime; }
    bool canUndoForMovingBlock() const override { return m_drag.canUndoForMovingBlock; }
    double undoMovingValue() const override { return m_drag.undoMovingValue; }

    // ---- Geometry --------------------------------------------------------------------------

    // Seconds of the composition (D); the width it takes (W); a clip block's x and width.
    double compositionDuration() const;
    double compositionWidth() const;
    // The heights of the effect rows: all together, one, and those below one. A row of an
    // effect that shows its frames is frameFilterBaseHeight × zoomVerticalValue high, any
    // other 25 points.
    virtual double calculateTotalHeight() const;
    double calculateHeightForIndex(qsizetype row) const;
    double calculatePreviusFilterHeightForIndex(qsizetype row) const;
    // The effect row at `y` measured upwards from the bottom of the first row; NotFound
    // below it or without rows, the last row at or above the top.
    qsizetype calculateIndexForYPosition(double y) const;
    // Whether the effect of `row` shows its frames in a taller row.
    bool rowShowsFrames(qsizetype row) const;
    // The height rule: at least the visible height, else the clip row and all effect rows.
    double preferredHeight() const;
    // While held, the entries the chain gains or loses leave the view's height alone; the
    // last release sets it once, by the rule, if they changed meanwhile. A caller adding a
    // project's thousands of effects one by one holds it, so that the rows are not summed
    // again for each one.
    void holdViewHeight() { ++m_viewHeightHolds; }
    void releaseViewHeight();
    // A hold for as long as it lives; a view gone meanwhile is left alone.
    class HeightHold
    {
    public:
        explicit HeightHold(TimelineView *view) : m_view(view)
        {
            if (m_view)
                m_view->holdViewHeight();
        }
        ~HeightHold()
        {
            if (m_view)
                m_view->releaseViewHeight();
        }
        HeightHold(const HeightHold &) = delete;
        HeightHold &operator=(const HeightHold &) = delete;

    private:
        QPointer<TimelineView> m_view;
    };
    // Widget and timeline coordinates (the same x, y flipped).
    QPointF toWidget(QPointF point) const { return {point.x(), height() - point.y()}; }
    QPointF fromWidget(QPointF point) const { return {point.x(), height() - point.y()}; }
    QRectF toWidget(const QRectF &rect) const;

    // ---- Zoom ------------------------------------------------------------------------------

    // The horizontal slider's value (0 to 10) as a zoom and back.
    static double zoomForSliderValue(float value);
    static float sliderValueForZoom(double zoom);
    // The slider's action (also the pinch's and the reset's): the zoom from its value, the
    // view and the ruler resized, the ruler's seek mark kept on its time.
    void updateZoomValue(QSlider *sender);
    // The pinch: adds `magnification` to the zoom, within 1/6 and 11.
    void magnifyWithEvent(double magnification);
    void resetZoomValueFrom(QObject *sender);
    void resetVerticalZoomValueFrom(QObject *sender);
    // The vertical slider's action: the clip row and the frame rows grow with it.
    void updateVerticalZoomValue(QSlider *sender);
    // The zoom popover over the controls bar, unless another popover is open.
    void showZoomPopoverFrom(QObject *sender);

    // "75.50 s", or "00:01:15" while the document shows clocks.
    QString stringInfoForTime(double seconds) const;

    // ---- Tool-bar actions ------------------------------------------------------------------

    // Radio pairs: the sender switched on takes its mode and turns its partner off; a click
    // that would switch it off switches it back on.
    void updateCompositionCutSplitFrom(QAbstractButton *sender);
    void updateCompositionTrimFrom(QAbstractButton *sender);
    void updateFilterReorderingFrom(QAbstractButton *sender);
    void updateFilterMoveFrom(QAbstractButton *sender);
    // The magnet follows its button.
    void timelineMagneticFrom(QAbstractButton *sender);

    // ---- Drawing ---------------------------------------------------------------------------

    // Whether clip `index` may have a fade-in and a fade-out: not where a transition enters
    // or leaves it; [false, false] for an index off the list.
    std::array<bool, 2> verifyCanAddFadeInFadeOutForIndex(qsizetype index) const;
    // An effect's colour on the timeline, told by its class's family, and its labels' ink.
    static QColor familyColour(const Filter *effect);
    static QColor labelInk(const Filter *effect, double alpha);
    // An effect row's label: the effect's display name, " - " and the row's information.
    static QString rowLabel(const QVariant &row);
    // Whether a repaint on the raster engine shows again what it drew before from kept
    // pictures of the view (in tiles, each kept under a key made of everything it shows) and
    // draws only the tiles whose key changed; on by default. Off, every repaint draws the
    // whole exposed area afresh: the picture is the same.
    void setCachesRepaints(bool caches) { m_cachesRepaints = caches; }

    // ---- Editing ---------------------------------------------------------------------------

    // Where the clip blocks lie now.
    ClipBlocks clipBlocks() const;
    // One drag step of an effect block in move mode: the row's range follows the mouse.
    void updatePercentPointsWithMousePoint(QPointF point, const QMouseEvent *event);
    // Scrolls so that `x` comes into sight, as if the mouse of `event` stood there.
    void autoscrollToXCoordinate(double x, const QMouseEvent *event);
    // A range is marked for the cut and split: the cut/split tool is on and the range is part
    // of one clip, not all of it.
    bool hasCutSplitRange() const;
    // The cut and split of the cut/split range, from the tool bar and from the menus; the
    // range is reset afterwards whatever the cut editor made of it (which says why when it
    // made nothing).
    void timelineCutVideoFrom(QObject *sender);
    void timelineCutVideoFromMenu(QObject *sender);
    void timelineSplitVideoFrom(QObject *sender);
    void timelineSplitVideoFromMenu(QObject *sender);

    // ---- Commands of the rest of the window ------------------------------------------------

    // The clip commands of the window's controls and of the document's menu, passed on only
    // while the clip list takes the mouse, is not working and a clip block is selected.
    virtual bool canDuplicateClips() const;
    virtual void addDuplicateVideoFrom(QObject *sender);
    virtual void addDuplicateVideoWithCurrentTrimFrom(QObject *sender);
    void showPopoverVideoCompositionWithIndexFrom(QObject *sender);
    void showPopoverVideoCompositionScaleWithIndexFrom(QObject *sender);
    // The document's Add Keyframe command: the selected row's effect captured at the player's
    // time, as the filter menu's "Set parameters to current time (key frame)" does; without a
    // selected row it tells the user to select one.
    void addFilterParametersToCurrentKeyFrameFrom(QObject *sender);

    // ---- Context menus ----------------------------------------------------------------------

    // The commands of the clip and filter menus; the filter menu's time commands are the
    // filter time blocks' own (their number past FilterCommandBase).
    enum Command {
        AddSimpleCutVideo = 1,
        AddSplitVideo,
        AddAccurateCutVideo,
        InvertSelectionVideo,
        ShowTrimPopover,
        ShowSpeedPopover,
        ShowTransitionPopover,
        PopoverFadeIn,
        PopoverFadeOut,
        AddCutSplitMarker,
        RenameMarkerFromTimeline,
        RemoveMarkerFromTimeline,
        GoToCutSplitMarkerTime,
        AddDuplicateVideo,
        AddDuplicateVideoWithCurrentTrim,
        InvertVideo,
        RemoveVideo,
        RemoveAndReplaceEmptyVideo,
        GoToSelectedStartTime,
        GoToSelectedEndTime,
        GoToTransitionStart,
        ResetVideoTime,
        MouseMovedUpdateFrame,
        AddFilterParametersToCurrentKeyFrame,
        CopyFilterFromMenu,
        MuteAudioTrack,
        UnmuteAudioTrack,
        PasteFilterFromMenu,
        InterpolateKeyFrameValues,
        UpdateInterpolationAngleDirection,
        RemoveFilterParametersToKeyFrame,
        AssignCustomNameToVideo,
        UpdateStartToMarkerTime,
        UpdateEndToMarkerTime,
        ShowFilterFrames,
        ShowFilterVideoPanel,
        AllowsFilterFramesDrawing,
        FilterCommandBase = 1000,
    };
    // The clip menu of clip `clip` for a right click at x, and the filter menu of a row.
    ContextMenuItems clipMenuItems(qsizetype clip, double x) const;
    ContextMenuItems filterMenuItems(qsizetype row) const;
    void runMenuCommand(int command, const QVariant &object);
    // The right click: the clip menu on a clip, the filter menu on an effect's bar.
    void rightMouseDown(QMouseEvent *event);
    QMenu *itemMenu() const;
    // The latest marker within 10 points of x (composition markers only); NotFound when none.
    qsizetype markerNearX(double x) const;
    // Removes that marker, with undo and redo on the same marker.
    void removeMarkerFromTimeline(double x);
    // The cut/split range takes the other side of the clip: [0.3, 1] becomes [0, 0.3].
    void invertSelectionVideo();
    // The clip-name popover, emptied, for the selected clip block.
    void assignCustomNameToVideo();
    // The clip's start or end to a marker (seconds): the cut/split range's while the tool is
    // active, else the clip's trim (undoable in the clip list), never shorter than half a
    // second; the precision editor's handle follows.
    void updateStartToMarkerTime(double seconds);
    void updateEndToMarkerTime(double seconds);
    // The effect row under a point (view coordinates, y up); NotFound when none.
    qsizetype filterRowAt(QPointF p) const;
    void appendKeyFrameItems(ContextMenuItems &items, qsizetype row) const;

    // Keyframes of the filter menu: removing one and putting it back are an undo and redo
    // pair on the same record; the interpolation switch and the angle direction have none.
    void removeFilterParametersToKeyFrame(const std::shared_ptr<KeyFrame> &record);
    void addFilterParametersToKeyFrame(const std::shared_ptr<KeyFrame> &record);
    // The effects that read their own video redraw every frame only while they have
    // keyframes: each is told whether it has any.
    void updateFiltersNeedKeyframes();
    // The effect's keyframes in list order; the one whose segment is being played ends at the
    // first keyframe later than the player's time (null when none).
    QList<std::shared_ptr<KeyFrame>> keyFramesOf(const Filter *effect) const;
    std::shared_ptr<KeyFrame> playedSegmentEnd(const Filter *effect) const;

    // The hover scrub: over the clip band the frame under the pointer is shown, leaving the
    // band or the view goes back to the frame shown when the pointer came in.
    void hoverEntered(QPointF p);
    void hoverMoved(QPointF p);
    void hoverExited();
    // The menu's switch of the document's hover preference.
    void mouseMovedUpdateFrame();

    // Drops of files: copy (1) while the clip list takes edits and the drag carries file
    // URLs, none (0) otherwise; a drop appends its first file as the last clip.
    quint64 draggingEntered(const QMimeData *data);
    bool performDragOperation(const QMimeData *data);

    // The zoom popover's content for this view: the horizontal slider (0 to 10, from 5) and
    // the vertical one (0.5 to 3, from 1), each with its reset button. The view takes both
    // sliders as its outlets.
    QWidget *makeZoomPopover(QWidget *window);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // The pointer hidden by a trim's preview comes back however the gesture ends.
    void hideEvent(QHideEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    // The trackpad's pinch where the platform delivers it.
    bool event(QEvent *event) override;
    // Ctrl with the wheel pinches too: the gesture most Linux pointing devices have.
    void wheelEvent(QWheelEvent *event) override;

    // A text laid out for drawing: what is drawn (elided to a width when asked), the whole
    // text's size and the drawn text's width.
    struct TextKey
    {
        int pixels = 0;
        QString text;
        int width = 0;
        bool operator==(const TextKey &) const = default;
    };
    struct LaidOutText
    {
        QString text;
        QSizeF size;
        QStaticText staticText;
        double drawnWidth = 0;
    };

private:
    bool cachesRepaints() const { return m_cachesRepaints; }
    // Passes a clip command on when canDuplicateClips() allows it.
    void passOnGuarded(ClipCommand command);
    // The clip's start or end to a marker (see updateStartToMarkerTime).
    void moveClipEdgeToMarker(double seconds, bool start);
    // The trim of clip `i`'s start or end edge from the state set for it (one undoable edit
    // of the clip list), then the player to the clip's new edge, or that seek parked until
    // the rebuilt item is ready.
    void commitClipTrim(qsizetype i, bool start);
    struct Frame;
    friend size_t qHash(const TextKey &key, size_t seed) noexcept;
    const LaidOutText &laidOut(const QFont &font, const QString &text, double elideWidth) const;
    // `text` centred across `widgetRect` from its top, elided to its width when asked.
    void drawText(QPainter &p, const QFont &font, const QRectF &widgetRect, const QString &text, const QColor &ink,
                  bool elide) const;
    struct ThumbnailKey
    {
        qint64 image = 0;
        int width = 0, height = 0;
        bool operator==(const ThumbnailKey &) const = default;
    };
    friend size_t qHash(const ThumbnailKey &key, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, key.image, key.width, key.height);
    }

    // The frame of a repaint of `exposed` (widget coordinates).
    void prepareFrame(Frame &f, const QRectF &exposed) const;
    // Everything but the time lines, which move with the playback and are drawn over it.
    void drawUnderTimeLines(Frame &f) const;
    // The picture under the time lines from the kept tiles, drawing those whose key changed;
    // false when it cannot be kept (another paint engine, an effect drawing its own frames).
    bool drawUnderTimeLinesFromTiles(Frame &f, const QRect &exposed) const;
    // The key of what every tile shows (the geometry, the editing state, the rows' places,
    // the keyframes and the markers), of what clip i's block shows, and of what effect row i
    // shows.
    size_t sceneKey(const Frame &f) const;
    size_t clipKey(const Frame &f, qsizetype i) const;
    size_t rowKey(const QVariantList &rows, qsizetype i, bool paused) const;

    // Drawing steps, in their order.
    void drawClipBlocks(Frame &f) const;
    void drawSelectedClipOutline(Frame &f) const;
    void drawFilterRows(Frame &f) const;
    void drawReorderedRow(Frame &f) const;
    void drawClipDragFeedback(Frame &f) const;
    void drawTransitions(Frame &f) const;
    void drawMarkers(Frame &f) const;
    void drawKeyFrames(Frame &f) const;
    void drawTimeLines(Frame &f) const;
    // The thumbnails of `clip` tiled across its block rectangle R: drawn where the painter's
    // clip lets them, or, with `inside`, each filling its part of that shape.
    // False when the clip has no picture to tile.
    bool tileThumbnails(Frame &f, const VideoImage &clip, const QRectF &R, double alpha, bool feedback,
                        const QPainterPath *inside = nullptr) const;
    QRectF drawNameLabel(Frame &f, const VideoImage &clip, double x, double w, const QColor &box, const QColor &outline,
                         bool drawText) const;
    // `image` at `size`, scaled once and kept while it is in use.
    QImage thumbnailAtSize(const QImage &image, QSize size) const;

    // Editing steps.
    bool mouseIsRefused() const;
    void seek(double seconds);
    void hidePointer();
    void showPointer();
    void pressTrimEdge(const ClipBlocks &before, qsizetype i, bool startEdge);
    void pressCutSplitRange(const ClipBlocks &blocks, qsizetype i, QPointF p);
    void dragClipEdge(const ClipBlocks &blocks, QPointF p, const QMouseEvent *event);
    void releaseCarriedBlock(const ClipBlocks &blocks, QPointF p);
    void releaseTrimEdge(const ClipBlocks &blocks, QPointF p);
    void restoreTransitionTimes();
    // Half a second of composition time as a fraction of block i.
    double minimumFraction(const ClipBlocks &blocks, qsizetype i) const;
    bool pressEffectRows(QPointF p);
    void dragEffectRow(QPointF p, const QMouseEvent *event);
    void scrollWithMovedBlock(double xs, double xe, const QMouseEvent *event);
    void releaseEffectRow(QPointF p);
    void cutOrSplit(bool cut);

    void chainDidChange(const ChainChange &change);
    // Width and height by the size rules, and the ruler's width with them.
    void applyViewHeight();
    int m_viewHeightHolds = 0;
    bool m_viewHeightPending = false;

    TimelineNeighbours m_n;
    EffectChain::Subscription m_chainSubscription;

    TimelineViews m_views;

    double m_timelineDuration = 600.0;
    double m_timelineScaleFactor = 2.0;
    double m_zoomValue = 1.0;
    double m_zoomVerticalValue = 1.0;
    double m_frameBaseHeight = 110.0;
    double m_frameHeight = 110.0;
    double m_frameHoffset = 10.0;
    double m_frameWoffset = 0.0;
    QPointer<QMenu> m_itemMenu;
    double m_frameFilterBaseHeight = 50.0;
    double m_lineWidth = 2.0;
    double m_currentTimelineTime = 0.0;

    TimelineDragState m_drag;

    bool m_pointerHidden = false;
    mutable QHash<ThumbnailKey, QImage> m_thumbnails;
    mutable QHash<TextKey, LaidOutText> m_texts;
    // The kept tiles of the picture under the time lines, by column and row.
    struct Tile
    {
        QImage image;
        size_t key = 0;
    };
    bool m_cachesRepaints = true;
    mutable QHash<QPoint, Tile> m_tiles;
};
