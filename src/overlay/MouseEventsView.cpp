#include "overlay/MouseEventsView.h"

#include <QMouseEvent>

#include "overlay/DrawingSpace.h"

MouseEventsView::MouseEventsView(QWidget *parent) : QWidget(parent) {}

MouseEventsView::~MouseEventsView() = default;

void MouseEventsView::setAcceptsMouseInputEvents(bool accepts)
{
    if (m_acceptsMouseInputEvents == accepts)
        return;
    m_acceptsMouseInputEvents = accepts;
    emit acceptsMouseInputEventsChanged();
}

void MouseEventsView::setViewIsSplit(bool split)
{
    if (m_viewIsSplit == split)
        return;
    m_viewIsSplit = split;
    update();
    emit viewIsSplitChanged();
}

double MouseEventsView::viewPixelScaling() const
{
    return devicePixelRatioF();
}

void MouseEventsView::updateDrawingRect()
{
    m_drawingRect = DrawingSpace::drawingRectFor(Size{double(width()), double(height())}, viewPixelScaling(),
                                                 m_drawingSize);
}

QPointF MouseEventsView::viewPointOf(const QPointF &position) const
{
    return {position.x(), double(height()) - position.y()};
}

// A view that does not accept mouse input leaves the event to the views behind it.
void MouseEventsView::mousePressEvent(QMouseEvent *event)
{
    event->setAccepted(m_acceptsMouseInputEvents);
}

void MouseEventsView::mouseMoveEvent(QMouseEvent *event)
{
    event->setAccepted(m_acceptsMouseInputEvents);
}

void MouseEventsView::mouseReleaseEvent(QMouseEvent *event)
{
    event->setAccepted(m_acceptsMouseInputEvents);
}
