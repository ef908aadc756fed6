/*
 * Sorts mouse input on the strip between the browser's own handling and the cut/split gesture. In
 * cut/split mode mouseDown only records a pending press; mouseDragged turns it into a handle drag
 * once it has moved far enough, and mouseUp either finishes that drag or posts the click. The
 * pending and dragging flags carry the gesture between these calls, and each drag step goes
 * through updateBrowserWithPoint.
 */
#include "composition/VideoCompositionBrowserView.h"

#include "composition/ImageBrowserView.h"
#include "composition/SelectionHandleOverlay.h"
#include "platform/foundation/NotificationCenter.h"

#include <QApplication>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

VideoCompositionBrowserView::VideoCompositionBrowserView(QWidget *parent) : ImageBrowser(parent) {}

SelectionHandleOverlay *VideoCompositionBrowserView::overlay() const
{
    // Null when there is no foreground layer or it is of another kind, so callers test the result.
    return dynamic_cast<SelectionHandleOverlay *>(foregroundLayer());
}

qsizetype VideoCompositionBrowserView::cutSplitIndexAt(double x) const
{
    const qsizetype columns = numberOfColumns();
    const double w = double(columns) * pitch();
    if (columns == 0 || !(w > 0))
        return NotFound;
    // With 4 columns at pitch 100, x 250 gives 4 x 0.625 = 2.5, cell 2; x 400 gives 4, which is
    // past the last cell.
    const qsizetype i = qsizetype(double(columns) * std::clamp(x / w, 0.0, 1.0));
    return i >= columns ? NotFound : i;
}

void VideoCompositionBrowserView::mouseDown(const BrowserMouseEvent &event)
{
    if (!videoViewAcceptsMouseEvents)
        return;
    if (browserViewHandleMouse) {
        ImageBrowser::mouseDown(event);
        return;
    }
    currentSelectedVideo = cutSplitIndexAt(event.location.x());
    m_pressPoint = event.location;
    m_cutSplitPressPending = true;
    m_cutSplitDragging = false;
}

void VideoCompositionBrowserView::mouseDragged(const BrowserMouseEvent &event)
{
    if (!videoViewAcceptsMouseEvents)
        return;
    if (browserViewHandleMouse) {
        ImageBrowser::mouseDragged(event);
        return;
    }
    if (m_cutSplitPressPending) {
        // Movement shorter than Qt's drag distance leaves the press pending, so a slightly
        // unsteady click still counts as a click.
        if ((event.location - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
            return;
        // Cleared before the checks below: a drag that began outside the cells, or without an
        // overlay, then neither moves a handle nor posts a click on release.
        m_cutSplitPressPending = false;
        SelectionHandleOverlay *o = overlay();
        if (currentSelectedVideo == NotFound || !o)
            return;
        // The handles go into the pressed cell; the press takes one by the frame browser's rule.
        currentCell = currentSelectedVideo;
        const double left = pitch() * double(currentCell), right = left + pitch();
        // Uses the point of the press, not of this event, so the handle is taken where the button
        // went down; the update at the end of this method then brings it to the pointer.
        ImageBrowserView::takeHandle(*o, QPointF(std::clamp(m_pressPoint.x(), left, right), m_pressPoint.y()));
        m_cutSplitDragging = true;
        setSelectionIndexes({currentCell}, false);
        emit handlesPlacedInCell(currentCell);
    }
    if (m_cutSplitDragging)
        updateBrowserWithPoint(event.location);
}

void VideoCompositionBrowserView::mouseUp(const BrowserMouseEvent &event)
{
    if (!videoViewAcceptsMouseEvents)
        return;
    if (browserViewHandleMouse) {
        ImageBrowser::mouseUp(event);
        return;
    }
    if (m_cutSplitDragging)
        updateBrowserWithPoint(event.location);
    else if (m_cutSplitPressPending)
        NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("leftMouseAccurateCutSplit"), this);
    m_cutSplitPressPending = false;
    m_cutSplitDragging = false;
}

void VideoCompositionBrowserView::updateBrowserWithPoint(const QPointF &point)
{
    SelectionHandleOverlay *o = overlay();
    if (!o)
        return;
    const double left = pitch() * double(currentCell), right = pitch() * double(currentCell + 1);
    // std::clamp would let a NaN through, so it is sent to the cell's left edge instead.
    const double x = std::isnan(point.x()) ? left : std::clamp(point.x(), left, right);
    if (!o->moveHandleTo(Point{x, point.y()}))
        return;
    // Both positions are stored before the notification is posted, so a listener can read them
    // from the strip. With 8 columns, a fraction of 0.4 gives 3.2, a fifth of the way into cell 3.
    currentPercentTime = o->movingHandleFraction();
    const double columns = double(numberOfColumns());
    currentRelativePercentTime = std::clamp(currentPercentTime * columns, 0.0, columns);
    NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("setCurrentTimeFromBrowserView"), this);
    o->setNeedsDisplay();
    viewport()->update();
}

bool VideoCompositionBrowserView::event(QEvent *event)
{
    // A press sent to the strip itself rather than to its viewport.
    if (event->type() == QEvent::MouseButtonPress) {
        auto *press = static_cast<QMouseEvent *>(event);
        // The result is true either way; it is the accepted flag that decides whether Qt offers
        // the press to the parent widget.
        press->setAccepted(videoViewAcceptsMouseEvents || press->button() == Qt::RightButton);
        return true;
    }
    return ImageBrowser::event(event);
}

void VideoCompositionBrowserView::mousePressEvent(QMouseEvent *event)
{
    if (!videoViewAcceptsMouseEvents && event->button() != Qt::RightButton) {
        event->ignore();
        return;
    }
    ImageBrowser::mousePressEvent(event);
}

void VideoCompositionBrowserView::drawRect(QPainter &painter)
{
    const QRectF visible = visibleRect();
    // The overlay's drawing is relative to the visible rectangle, so scrolling or resizing makes
    // it stale even when no handle has moved.
    if (visible != m_lastVisibleRect) {
        if (Layer *layer = foregroundLayer())
            layer->setNeedsDisplay();
        m_lastVisibleRect = visible;
    }
    ImageBrowser::drawRect(painter);
}
