#include "overlay/MouseEventsView.h"

#include <QMouseEvent>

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
