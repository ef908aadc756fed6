/*
 * Cuts a 1270 by 740 content view into opening rectangles, builds widgets to fill them and keeps
 * them in place as the window changes size. The builders and follow() record rules in one table,
 * and autoresize() applies each change of size to the views' current geometry by those rules.
 * Timeline mode does not use the table: timelineModeHeight() picks a height, and
 * placeTimelineMode() stacks the views through viewFrame() and setViewFrame(), which convert
 * between top-left and bottom-left coordinates.
 */
#include "app/DocumentLayout.h"

#include <QFrame>
#include <QPalette>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

#include "controls/ColorBackgroundView.h"

namespace documentlayout {

// The left part is as wide as the content view less the right column; its lower regions are
// cut from the bottom up.
constexpr int leftWidth = DocumentLayout::contentWidth - DocumentLayout::rightColumnWidth;
// 36 + 90 + 112 = 238, the height below the controls bar.
constexpr int bottomHeight =
    DocumentLayout::filtersTitleHeight + DocumentLayout::filterTimesHeight + DocumentLayout::filterStripHeight;
// What the fixed heights of the right column leave for the panels: 740 - 40 - 40 - 28 - 200 = 432.
constexpr int panelsHeight = DocumentLayout::contentHeight - DocumentLayout::popUpsBarHeight
                             - DocumentLayout::rateBarHeight - DocumentLayout::libraryTitleHeight
                             - DocumentLayout::libraryHeight;

} // namespace documentlayout

// ---- Where the regions stand as the window opens --------------------------------------------

QRect DocumentLayout::videoTitleRect()
{
    return QRect(0, 0, documentlayout::leftWidth, titleBarHeight);
}

// The video takes what the bars and lower regions leave: 740 - 30 - 44 - 238 = 428. It ends at y =
// 458, exactly where the controls bar begins.
QRect DocumentLayout::videoRect()
{
    return QRect(0, titleBarHeight, documentlayout::leftWidth,
                 contentHeight - titleBarHeight - controlsBarHeight - documentlayout::bottomHeight);
}

QRect DocumentLayout::videoControlsRect()
{
    return QRect(0, contentHeight - documentlayout::bottomHeight - controlsBarHeight, documentlayout::leftWidth,
                 controlsBarHeight);
}

QRect DocumentLayout::filtersTitleRect()
{
    return QRect(0, contentHeight - documentlayout::bottomHeight, documentlayout::leftWidth, filtersTitleHeight);
}

QRect DocumentLayout::filterTimesRect()
{
    return QRect(0, contentHeight - filterStripHeight - filterTimesHeight, documentlayout::leftWidth,
                 filterTimesHeight);
}

QRect DocumentLayout::filterStripRect()
{
    return QRect(0, contentHeight - filterStripHeight, documentlayout::leftWidth, filterStripHeight);
}

// Starts at y = 740, the bottom edge of the content view, so it is out of sight until
// placeTimelineMode() moves it up.
QRect DocumentLayout::timelineAreaRect()
{
    return QRect(0, contentHeight, documentlayout::leftWidth, timelineAreaHeight);
}

QRect DocumentLayout::timelineLeftRect()
{
    return QRect(0, 0, timelineLeftWidth, timelineAreaHeight);
}

// Relative to the timeline area, not the content view: x = 120 and 900 - 120 = 780 wide.
QRect DocumentLayout::timelineScrollRect()
{
    return QRect(timelineLeftWidth, 0, documentlayout::leftWidth - timelineLeftWidth, timelineAreaHeight);
}

QRect DocumentLayout::filtersPopUpRect()
{
    return QRect(documentlayout::leftWidth, 0, rightColumnWidth, popUpsBarHeight);
}

QRect DocumentLayout::filtersArrayRect()
{
    return QRect(documentlayout::leftWidth, popUpsBarHeight, rightColumnWidth, documentlayout::panelsHeight);
}

// Starts at 0, 0 because it is relative to the region of filtersArrayRect(), whose size it shares.
QRect DocumentLayout::panelsScrollRect()
{
    return QRect(0, 0, rightColumnWidth, documentlayout::panelsHeight);
}

// Measured up from the bottom: 740 - 200 - 28 - 40 = 472, which is also where the panels end (40 +
// 432).
QRect DocumentLayout::videoFrameRateRect()
{
    return QRect(documentlayout::leftWidth, contentHeight - libraryHeight - libraryTitleHeight - rateBarHeight,
                 rightColumnWidth, rateBarHeight);
}

QRect DocumentLayout::libraryTitleRect()
{
    return QRect(documentlayout::leftWidth, contentHeight - libraryHeight - libraryTitleHeight, rightColumnWidth,
                 libraryTitleHeight);
}

QRect DocumentLayout::libraryRect()
{
    return QRect(documentlayout::leftWidth, contentHeight - libraryHeight, rightColumnWidth, libraryHeight);
}

QRect DocumentLayout::libraryScrollRect()
{
    return QRect(0, 0, rightColumnWidth, libraryHeight);
}

QColor DocumentLayout::panelsColor()
{
    return QColor(38, 38, 40);
}

QColor DocumentLayout::backdropColor()
{
    return QColor(28, 28, 30);
}

QColor DocumentLayout::scrollAreaColor()
{
    return QColor(32, 32, 34);
}

// ---- Regions ---------------------------------------------------------------------------------

DocumentLayout::DocumentLayout(QWidget *contentView)
    : m_contentView(contentView)
{
}

QWidget *DocumentLayout::addRegion(const char *name, const QColor &color, const QRect &rect, int autoresizing)
{
    auto *view = new QWidget(m_contentView);
    view->setObjectName(QString::fromLatin1(name));
    // A plain child widget paints its palette's Window colour only with this on; otherwise its
    // parent shows through.
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, color);
    view->setPalette(palette);
    view->setGeometry(rect);
    m_autoresizing.insert(view, autoresizing);
    return view;
}

QWidget *DocumentLayout::addBar(const char *name, const QRect &rect, int autoresizing)
{
    auto *bar = new ColorBackgroundView(m_contentView);
    bar->setObjectName(QString::fromLatin1(name));
    bar->setGeometry(rect);
    m_autoresizing.insert(bar, autoresizing);
    return bar;
}

QScrollArea *DocumentLayout::addScrollArea(const char *name, QWidget *parent, const QRect &rect, int autoresizing,
                                           QScrollArea *area)
{
    if (area)
        area->setParent(parent);
    else
        area = new QScrollArea(parent);
    area->setObjectName(QString::fromLatin1(name));
    area->setFrameShape(QFrame::NoFrame);
    auto *document = new QWidget;
    // Sized before setWidget(), which would otherwise resize the widget to its size hint. The area
    // owns the widget from then on.
    document->resize(rect.width(), rect.height());
    area->setWidget(document);
    QPalette palette = area->palette();
    palette.setColor(QPalette::Window, scrollAreaColor());
    area->setPalette(palette);
    area->setBackgroundRole(QPalette::Window);
    area->setGeometry(rect);
    // A nested area's rectangle belongs to its own parent, so the content view's change of size
    // must not be applied to it.
    if (parent == m_contentView)
        m_autoresizing.insert(area, autoresizing);
    return area;
}

void DocumentLayout::follow(QWidget *view, int autoresizing)
{
    // Adding a view again replaces its earlier rule. The table holds plain pointers, so the view
    // must still exist whenever autoresize() runs.
    m_autoresizing.insert(view, autoresizing);
}

// ---- Resizing --------------------------------------------------------------------------------

void DocumentLayout::autoresize(const QSize &oldSize, const QSize &newSize) const
{
    // Only the difference is applied, so `oldSize` must be the size the current geometry was
    // fitted to; a skipped or repeated change would shift the regions for good.
    const int dw = newSize.width() - oldSize.width();
    const int dh = newSize.height() - oldSize.height();
    if (dw == 0 && dh == 0)
        return;
    // The table has no fixed order, and needs none: each view is worked out from its own geometry
    // alone.
    for (auto it = m_autoresizing.cbegin(); it != m_autoresizing.cend(); ++it) {
        QWidget *view = it.key();
        const int rule = it.value();
        QRect g = view->geometry();
        if (rule & FollowRight)
            g.translate(dw, 0);
        if (rule & StretchWidth)
            g.setWidth(g.width() + dw);
        // StretchHeight wins over FollowBottom when both are set, while the two horizontal rules
        // can combine. For a window 60 taller, a stretching view of height 428 becomes 488, and a
        // bottom-following one at y = 458 moves to 518.
        if (rule & StretchHeight)
            g.setHeight(std::max(0, g.height() + dh));
        else if (rule & FollowBottom)
            g.translate(0, dh);
        view->setGeometry(g);
    }
}

// At 740 high with bars of 30 and 44, the timeline gets 740 - 30 - 100 - 44 = 566. At 480 the same
// sum gives 306, so the floor of 325 applies and the video drops to 81: the floor takes precedence
// over the video's least height.
double DocumentLayout::timelineModeHeight(double height, double titleHeight, double controlsHeight)
{
    return std::max(height - titleHeight - videoLeastHeight - controlsHeight, timelineFloorHeight);
}

// The views must be direct children of the content view, since the video's height is counted from
// that view's height and setViewFrame() from the parent's. With 740, a timeline of 566 and bars of
// 30 and 44, the video is 100 high from y = 610 up to the title bar.
void DocumentLayout::placeTimelineMode(double timelineHeight, double titleHeight, QWidget *timelineArea,
                                       QWidget *controls, QWidget *video) const
{
    const double C = m_contentView->height();
    const double T = timelineHeight;
    // A missing controls bar counts as no height, so the video then rests directly on the
    // timeline.
    const double controlsH = controls ? controls->height() : 0.0;
    if (video) {
        const QRectF V = viewFrame(video);
        setViewFrame(video, QRectF(V.x(), controlsH + T, V.width(), C - titleHeight - T - controlsH));
    }
    if (timelineArea)
        setViewFrame(timelineArea, QRectF(0, 0, timelineArea->width(), T));
    if (controls)
        setViewFrame(controls, QRectF(controls->x(), T, controls->width(), controlsH));
}

// A view at top 30 and 428 high in a parent of 740 has its frame at y = 740 - 30 - 428 = 282.
// Without a view or a parent there is nothing to measure from, and the result is an empty
// rectangle.
QRectF DocumentLayout::viewFrame(const QWidget *view)
{
    if (!view || !view->parentWidget())
        return {};
    const QRect g = view->geometry();
    return QRectF(g.x(), view->parentWidget()->height() - g.y() - g.height(), g.width(), g.height());
}

// Uses the parent's height at the time of the call, so the parent must already have its new size.
// Fractions are rounded to whole pixels, and a view without a parent is left alone.
void DocumentLayout::setViewFrame(QWidget *view, const QRectF &frame)
{
    if (!view || !view->parentWidget())
        return;
    const double top = view->parentWidget()->height() - frame.y() - frame.height();
    view->setGeometry(QRectF(frame.x(), top, frame.width(), frame.height()).toRect());
}
