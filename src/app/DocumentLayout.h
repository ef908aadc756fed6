#pragma once

#include <QColor>
#include <QHash>
#include <QRect>
#include <QRectF>
#include <QSize>

class QScrollArea;
class QWidget;

// The geometry of a document window's content view: where each region of the window
// stands when it opens, how each follows the content view when the window is resized, and
// how a short window shares its height in timeline mode. The document builds the controls;
// this class says where the regions go and keeps them in place.
//
// Rectangles are in the content view's own coordinates (top-left origin) unless a name says
// "frame": frames are measured from the bottom-left of the content view, as the window's
// layout rules speak of them.
class DocumentLayout
{
public:
    // How a region follows the content view when the window is resized.
    enum Autoresizing { Fixed = 0, StretchWidth = 1, StretchHeight = 2, FollowBottom = 4, FollowRight = 8 };

    // The content view's size as the window opens, and the heights and widths its regions
    // are cut by.
    static constexpr int contentWidth = 1270, contentHeight = 740;
    static constexpr int rightColumnWidth = 370;
    static constexpr int titleBarHeight = 30, controlsBarHeight = 44;
    static constexpr int filtersTitleHeight = 36, filterTimesHeight = 90, filterStripHeight = 112;
    static constexpr int popUpsBarHeight = 40, rateBarHeight = 40, libraryTitleHeight = 28, libraryHeight = 200;
    static constexpr int timelineAreaHeight = 420, timelineLeftWidth = 120;
    // A short window in timeline mode: the video keeps at least this much, the timeline
    // goes no lower than its floor (which is also the height its vertical zoom counts
    // from), and below the meters' height the audio meters give way.
    static constexpr double videoLeastHeight = 100.0, timelineFloorHeight = 325.0;
    static constexpr double audioMeteringLeastTimelineHeight = 400.0;

    // The window's colours: the panels' column, the timeline's and library's backdrop and
    // the scroll areas behind their document views (the bars draw their own).
    static QColor panelsColor();
    static QColor backdropColor();
    static QColor scrollAreaColor();

    // Where each region stands as the window opens. The left part, from the top: title bar,
    // video, controls bar, effects title, effect times, effect strip; timeline mode's area
    // waits below the window. The right column, from the top: add-effect pop-ups, panels,
    // rate bar, library title, library.
    static QRect videoTitleRect();
    static QRect videoRect();
    static QRect videoControlsRect();
    static QRect filtersTitleRect();
    static QRect filterTimesRect();
    static QRect filterStripRect();
    static QRect timelineAreaRect();
    // Inside the timeline area: the left part with the meters and zoom, then the timeline.
    static QRect timelineLeftRect();
    static QRect timelineScrollRect();
    static QRect filtersPopUpRect();
    static QRect filtersArrayRect();
    // The panels' scroll view fills the column's middle.
    static QRect panelsScrollRect();
    static QRect videoFrameRateRect();
    static QRect libraryTitleRect();
    static QRect libraryRect();
    static QRect libraryScrollRect();

    explicit DocumentLayout(QWidget *contentView);

    QWidget *contentView() const { return m_contentView; }

    // A plain region of the content view filled with `color`, kept in place by `autoresizing`.
    QWidget *addRegion(const char *name, const QColor &color, const QRect &rect, int autoresizing);
    // A bar of controls: a coloured background whose click ends the typing in the window's
    // fields (ColorBackgroundView), kept in place by `autoresizing`.
    QWidget *addBar(const char *name, const QRect &rect, int autoresizing);
    // A scroll area in `parent` whose document view starts at the area's size (`area` when
    // given, a plain one otherwise). Only areas placed directly in the content view follow it
    // by `autoresizing`.
    QScrollArea *addScrollArea(const char *name, QWidget *parent, const QRect &rect, int autoresizing,
                               QScrollArea *area = nullptr);
    // Keeps a view the document made itself in place by `autoresizing`.
    void follow(QWidget *view, int autoresizing);

    // Moves and stretches the regions for the content view's change of size.
    void autoresize(const QSize &oldSize, const QSize &newSize) const;

    // A short window in timeline mode: the timeline's height for a content view `height`
    // high with the title and controls bars above the video. Never under the floor.
    static double timelineModeHeight(double height, double titleHeight, double controlsHeight);
    // Stacks timeline mode's parts from the bottom: the timeline area `timelineHeight` high,
    // the controls bar on it and the video up to the title bar. Missing views are skipped.
    void placeTimelineMode(double timelineHeight, double titleHeight, QWidget *timelineArea, QWidget *controls,
                           QWidget *video) const;

    // A view's frame from the bottom-left of its parent, and the reverse.
    static QRectF viewFrame(const QWidget *view);
    static void setViewFrame(QWidget *view, const QRectF &frame);

private:
    QWidget *m_contentView;
    QHash<QWidget *, int> m_autoresizing;
};
