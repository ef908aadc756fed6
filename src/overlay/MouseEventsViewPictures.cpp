// With no drawing mode on, the mouse drags the pictures that effects place on the video: a
// press on a picture grabs its effect, each move moves the effect's position pad by the
// pointer's move, and the release leaves one undo step.
#include "overlay/MouseEventsView.h"

#include "controls/MousePositionView.h"
#include "controls/PositionPadDelegate.h"
#include "model/capabilities/PathFilter.h"
#include "model/capabilities/PlacedFilter.h"
#include "overlay/DrawingSpace.h"
#include "platform/image/Filter.h"

namespace mouseeventsviewpictures {
namespace {

// The pad that places `effect`; null for an effect without one.
MousePositionView *padOf(Filter *effect)
{
    auto *placed = dynamic_cast<PlacedFilter *>(effect);
    return placed ? qobject_cast<MousePositionView *>(placed->mousePositionView()) : nullptr;
}

} // namespace
} // namespace mouseeventsviewpictures

using namespace mouseeventsviewpictures;

void MouseEventsView::pictureMouseDown(const QPointF &p)
{
    if (!m_drawingRect.contains(Point{p.x(), p.y()}) || m_objects.isEmpty() || !(m_drawingSize.width > 0)) {
        m_mousePoint = p;
        return;
    }
    // Rectangles are in the frame's pixels: one factor maps both sides into the view.
    const double k = m_drawingRect.width / m_drawingSize.width;
    for (qsizetype i = m_objects.size() - 1; i >= 0; --i) {
        const VideoRectangleEntryRef &entry = m_objects.at(i);
        // An effect that has gone is never grabbed.
        if (!entry || !entry->objectRef || entry->objectRect == Rect())
            continue;
        const Rect r = entry->objectRect;
        const Rect mapped(r.x * k + m_drawingRect.x, r.y * k + m_drawingRect.y, r.width * k, r.height * k);
        if (!mapped.contains(Point{p.x(), p.y()}))
            continue;
        Filter *effect = entry->objectRef.data();
        // A picture that follows a path is moved by the path, and hides those below it.
        if (auto *follower = dynamic_cast<PathFilter *>(effect); follower && follower->currentPath())
            return;
        m_movingIndexObject = i;
        if (MousePositionView *pad = padOf(effect))
            pad->setUpdateUndoForView(false);
        m_mousePoint = p;
        return;
    }
    m_mousePoint = p;
}

bool MouseEventsView::movePicture(const QPointF &p, bool lastMove)
{
    if (m_objects.isEmpty() || m_movingIndexObject == kNotFound || m_movingIndexObject >= m_objects.size())
        return false;
    const VideoRectangleEntryRef &entry = m_objects.at(m_movingIndexObject);
    MousePositionView *pad = entry && entry->objectRef ? padOf(entry->objectRef.data()) : nullptr;
    if (!pad || !DrawingSpace::holdsDrawing(m_drawingRect))
        return false;
    const QPointF from = pad->mousePoint();
    pad->setMousePoint(QPointF(from.x() + (p.x() - m_mousePoint.x()) / m_drawingRect.width,
                               from.y() + (p.y() - m_mousePoint.y()) / m_drawingRect.height));
    // Only the release records an undo step, and brings the picture's rectangle up to date.
    pad->setUpdateUndoForView(lastMove);
    if (auto *delegate = dynamic_cast<PositionPadDelegate *>(pad->videoController()))
        delegate->positionFilter(pad);
    pad->setNeedsDisplay();
    return true;
}

void MouseEventsView::pictureMouseDragged(const QPointF &p)
{
    movePicture(p, false);
    m_mousePoint = p;
}

void MouseEventsView::pictureMouseUp(const QPointF &p)
{
    movePicture(p, true);
    m_mousePoint = p;
    m_isPlayingForPath = m_isPlayingForMask = m_isPlayingForTracking = false;
    m_eventStartTime = MediaTime::zero();
    dropLayer(m_circlePathLayer);
    dropLayer(m_linePathLayer);
}
