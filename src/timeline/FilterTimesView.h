#pragma once

#include <QFont>
#include <QMouseEvent>
#include <QPointer>
#include <QRectF>
#include <QVariantList>
#include <QWidget>

#include <functional>

#include "controls/ContextMenuModel.h"

class EffectChain;
class EffectRowCommands;
class ExpandCollapseButton;
class ImageBrowserController;
class PlaybackClock;
class PlaybackTransport;
class TimeDisplayMode;
class TimelineView;
class UndoManager;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class TimelineMarkers;
class VideoCompositionController;

// The strip of filter time blocks of one window: one 25-point row per effect of the chain,
// in chain order (the chain makes and removes the rows in `filterObjects`), each with a
// rounded bar over the effect's range, its name, two amber end boxes with the start and end
// times, half opaque while the effect is paused. The mouse moves a bar or one of its ends
// (or, in reorder mode, a row to another place) and tells the chain at the release; a right
// click on a bar opens the "Item Menu" of time commands and the edit-time popover, where
// start and end are typed in seconds with undo. The timeline's filter menu forwards the
// same commands here.
//
// Ranges are fractions 0..1 of the composition; x = fraction × W with W the enclosing
// scroll view's visible width; times are shown in seconds of the main medium. The view is
// drawn top down (row i at y 25i). Main thread only.
class FilterTimesView : public QWidget
{
    Q_OBJECT
    // Observable: the window's reorder button is enabled while the view shows an effect.
    Q_PROPERTY(bool filterTimesViewHasFilter MEMBER filterTimesViewHasFilter WRITE setFilterTimesViewHasFilter NOTIFY
                   filterTimesViewHasFilterChanged)
    // Bound to the controller's viewControlsEnabled: rows are edited by mouse only while on.
    Q_PROPERTY(bool filterViewAcceptsMouseEvents MEMBER filterViewAcceptsMouseEvents WRITE
                   setFilterViewAcceptsMouseEvents NOTIFY filterViewAcceptsMouseEventsChanged)

public:
    static constexpr double rowHeight = 25.0;
    static constexpr qsizetype NotFound = -1;

    // The commands of the "Item Menu" (and of the timeline's filter menu).
    enum Command {
        UpdateFilterTime = 1,
        UpdateFilterToVideo,
        UpdateFilterToVideoTotalDuration,
        UpdateFilterToTimeRange,
        UpdateFilterStartTimeCurrent,
        UpdateFilterEndTimeCurrent,
        UpdateFilterToMarker,
        UpdateFilterEndToMarker,
        AssignPathToFilter,
    };

    explicit FilterTimesView(QWidget *parent = nullptr);
    ~FilterTimesView() override;

    // What the view works with; each may be missing (a bare view draws its background).
    struct Neighbours
    {
        EffectChain *chain = nullptr;
        EffectRowCommands *rowCommands = nullptr;
        // The window's clock (the player's time), its lengths, how it shows times, and the
        // frames strip, whose handles select the range an effect can be set to.
        PlaybackClock *clock = nullptr;
        PlaybackTransport *transport = nullptr;
        const TimeDisplayMode *timeDisplay = nullptr;
        const ImageBrowserController *framesStrip = nullptr;
        // The window's views: the strip of the bottom area the rows share it with (the
        // window's current one), the timeline (redrawn after an edit, and whose selected row
        // a press on a row chooses), and its area with the button that shows it (the
        // edit-time popover opens above the area while it is shown).
        std::function<QScrollArea *()> scrollViewInWindow;
        QPointer<TimelineView> timelineView;
        QPointer<QWidget> timelineBackgroundView;
        QPointer<QAbstractButton> timelineButton;
        // The document's undo manager (the typed times' steps).
        UndoManager *undo = nullptr;
        TimelineMarkers *markers = nullptr;
        QPointer<VideoCompositionController> clips;
        QPointer<QScrollArea> scrollView;
    };
    void setNeighbours(const Neighbours &neighbours);
    const Neighbours &neighbours() const { return m_n; }

    QVariantList filterObjects;
    // Off: the view shows its empty state.
    bool filterTimesViewHasFilter = false;
    void setFilterTimesViewHasFilter(bool hasFilter)
    {
        update();
        if (filterTimesViewHasFilter == hasFilter)
            return;
        filterTimesViewHasFilter = hasFilter;
        emit filterTimesViewHasFilterChanged();
    }
    bool filterViewAcceptsMouseEvents = false;
    void setFilterViewAcceptsMouseEvents(bool accepts)
    {
        if (filterViewAcceptsMouseEvents == accepts)
            return;
        filterViewAcceptsMouseEvents = accepts;
        emit filterViewAcceptsMouseEventsChanged();
    }
    // On: dragging a row reorders the effects instead of editing its times.
    bool isReordering = false;
    void setIsReordering(bool reordering) { isReordering = reordering; }
    QPointer<QWidget> popover;
    QPointer<ExpandCollapseButton> expandCollapseButton;
    // The window's controller, set and cleared by the document; held as an object, since the
    // controller's front is above this folder.
    QPointer<QObject> videoController;

    // ---- Editing state ----------------------------------------------------------------------

    // The row being edited or targeted by a command; which ends follow the mouse (0) or not
    // (-1), both 0 for the whole bar.
    qsizetype movingRect = NotFound;
    qsizetype movingStart = NotFound, movingEnd = NotFound;
    QPointF mousePoint;
    double mouseDownStartTime = 0, mouseDownEndTime = 0;
    bool drawForReordering = false;
    // The row the edit-time popover shows.
    qsizetype indexOfMenuItem = NotFound;

    // ---- Geometry and drawing ---------------------------------------------------------------

    // W: the width fractions are laid over.
    double contentWidth() const;
    // A row's range [start, end] (0, 0 for a malformed row).
    static std::pair<double, double> rowTimes(const QVariant &row);

    // What one row draws, in the view's top-down coordinates.
    struct RowDrawing
    {
        enum class Labels { Inside, StartLeftEndRight, BothLeft, BothRight, None };
        bool drawn = false;
        QRectF bar, leftBox, rightBox;
        double alpha = 1.0;
        QString name;
        bool highlighted = false;
        Labels labels = Labels::None;
        QString startText, endText;
        QRectF startLabel, endLabel;
    };
    QList<RowDrawing> rowDrawings() const { return rowDrawings(0, filterObjects.size()); }
    // Those of the rows from `first` up to `end` (not included): a paint draws the rows it
    // shows, not the thousands above and below them.
    QList<RowDrawing> rowDrawings(qsizetype first, qsizetype end) const;
    // The font the labels are measured and drawn with.
    QFont labelFont() const;
    // What a label shows in a box `width` wide: the whole text when it fits (a box made as
    // wide as its text included), cut at its tail otherwise.
    QString shownLabel(const QString &text, double width) const;

    // ---- Mouse --------------------------------------------------------------------------------

    // Applies a mouse x to the grabbed row (swap, clamp, no snapping).
    void updatePercentPointsWithMousePoint(const QPointF &point);

    // ---- Commands -------------------------------------------------------------------------------

    // The disclosure button: the rows take the whole bottom area (the installed strip goes
    // below it, out of sight) or give the strip its place back; the rows are 300 or 100
    // points high at least.
    void expandCollapseScrollViewFrom(QObject *sender);

    // The "Item Menu" for the row `movingRect`.
    ContextMenuItems itemMenuItems() const;
    void runCommand(int command, const QVariant &object);
    void updateMovingRectToIndex(qsizetype index) { movingRect = index; }
    // Runs a command on a later pass of the main loop (the timeline's menu has closed).
    void executeFilterActionForSelector(int command, const QVariant &object);
    QMenu *itemMenu() const;

    void updateFilterTime();
    void updateFilterToVideo();
    void updateFilterToVideoTotalDuration();
    void updateFilterToTimeRange();
    void updateFilterStartTimeCurrent();
    void updateFilterEndTimeCurrent();
    void updateFilterToMarker(double seconds);
    void updateFilterEndToMarker(double seconds);
    // The row's effect follows no path (0) or the window's path record k - 1, from the
    // path's start when it lies inside the row's range; its point on the video goes to the
    // path's place at the player's time (with undo, through its position pad). Only for the
    // effects that follow paths; a larger k changes nothing but the point.
    void assignPathToFilter(quint64 k);

    // The edit-time popover's fields: the typed value from the field, or an undo record
    // {"index", "sender", "senderValue"}.
    void updateStartTimeFrom(const QVariant &sender);
    void updateEndTimeFrom(const QVariant &sender);
    QLineEdit *startTimeTextField() const;
    QLineEdit *endTimeTextField() const;
    QLabel *durationLabel() const;
    // The popover, made on first use over `window`.
    void buildPopover(QWidget *window);

signals:
    void filterTimesViewHasFilterChanged();
    void filterViewAcceptsMouseEventsChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Tab in a time field applies it before the focus moves on; the rows follow the
    // width of their scroll view.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rightMouseDown(const QPointF &point, const QPoint &globalPoint);
    // The row `movingRect` becomes the window's selected effect, the one the timeline's
    // selection holds in either mode of the bottom area.
    void selectMovingRect();
    // The common end of every time command.
    void applyTimes(double start, double end);
    void moveEdgeToMarker(double seconds, bool start);
    QVariantMap row(qsizetype index) const;
    double rowAlpha(qsizetype index) const;
    QString timeText(double seconds, const char *clockFormat, const char *secondsFormat) const;
    QString markerTitle(double seconds, const QString &name) const;
    void updateTypedTime(const QVariant &sender, bool start);
    void showDurationLine(double length);

    Neighbours m_n;
    QPointer<QMenu> m_itemMenu;
    QPointer<QLabel> m_durationLabel;
    QPointer<QLineEdit> m_startTimeTextField, m_endTimeTextField;
};
