/*
 * Turns left-button events into moves of the overlay's two selection handles. A press goes through
 * takeHandle, which picks and flags one handle; drags and the release go through
 * updateBrowserWithPoint, which moves the flagged one. Both paths then report the position and ask
 * for a redraw. The handle points and flags live in the overlay, so without one a press does
 * nothing.
 */
#include "composition/ImageBrowserView.h"

#include "composition/SelectionHandleOverlay.h"
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <cmath>

ImageBrowserView::ImageBrowserView(QWidget *parent) : ImageBrowser(parent) {}

SelectionHandleOverlay *ImageBrowserView::overlay() const
{
    return dynamic_cast<SelectionHandleOverlay *>(foregroundLayer());
}

bool ImageBrowserView::moveStartPath() const
{
    const SelectionHandleOverlay *o = overlay();
    return o && o->moveStartPath;
}

bool ImageBrowserView::pressTakesStartHandle(double x, double s, double e)
{
    if (x >= e)
        return false;
    if (x <= s)
        return true;
    // With handles at 100 and 200 the reach is 50: a press at 130 takes the start, one at 170 the
    // end. At 150 both are in reach, and the end wins because it is tested first.
    const double reach = std::min((e - s) * 0.5, 100.0);
    if (std::abs(x - e) <= reach)
        return false;
    return std::abs(x - s) <= reach;
}

void ImageBrowserView::takeHandle(SelectionHandleOverlay &overlay, const QPointF &point)
{
    // Both flags are cleared first, so exactly one handle is flagged after a press.
    overlay.moveStartPath = false;
    overlay.moveEndPath = false;
    const Point p{point.x(), point.y()};
    if (pressTakesStartHandle(p.x, overlay.mouseStartPoint.x, overlay.mouseEndPoint.x)) {
        overlay.mouseStartPoint = p;
        overlay.moveStartPath = true;
    } else {
        overlay.mouseEndPoint = p;
        overlay.moveEndPath = true;
    }
    overlay.handlesDidMove();
}

void ImageBrowserView::reportHandlePosition()
{
    const SelectionHandleOverlay *o = overlay();
    if (!o)
        return;
    // Stored before the notification goes out, so an observer reading the property finds the new
    // fraction.
    currentPercentTime = o->movingHandleFraction();
    NotificationCenter::defaultCenter().postNotificationName(QStringLiteral("setCurrentTimeFromBrowserView"), this);
}

void ImageBrowserView::mouseDown(const BrowserMouseEvent &event)
{
    SelectionHandleOverlay *o = overlay();
    if (!o)
        return;
    takeHandle(*o, event.location);
    reportHandlePosition();
    o->setNeedsDisplay();
    viewport()->update();
}

void ImageBrowserView::updateBrowserWithPoint(const QPointF &point)
{
    SelectionHandleOverlay *o = overlay();
    if (!o || !o->moveHandleTo(Point{point.x(), point.y()}))
        return;
    reportHandlePosition();
    o->setNeedsDisplay();
    viewport()->update();
}

void ImageBrowserView::mouseDragged(const BrowserMouseEvent &event)
{
    updateBrowserWithPoint(event.location);
    autoscroll(event);
}

void ImageBrowserView::mouseUp(const BrowserMouseEvent &event)
{
    updateBrowserWithPoint(event.location);
}

void ImageBrowserView::rightMouseDown(const BrowserMouseEvent &event)
{
    if (!ignoreRightMouse)
        ImageBrowser::rightMouseDown(event);
}

void ImageBrowserView::rightMouseDragged(const BrowserMouseEvent &event)
{
    if (!ignoreRightMouse)
        ImageBrowser::rightMouseDragged(event);
}

void ImageBrowserView::rightMouseUp(const BrowserMouseEvent &event)
{
    if (!ignoreRightMouse)
        ImageBrowser::rightMouseUp(event);
}

void ImageBrowserView::drawRect(QPainter &painter)
{
    const QRectF visible = visibleRect();
    // The overlay's marks are placed relative to the visible rectangle, so a scroll or resize
    // outdates them even when no handle has moved.
    if (visible != lastVisibleRect) {
        if (Layer *layer = foregroundLayer())
            layer->setNeedsDisplay();
        lastVisibleRect = visible;
    }
    ImageBrowser::drawRect(painter);
}
