/*
 * Copies the horizontal scroll bar value of whichever scroll area moved to the other one; the
 * receiving bar's own signal then runs the opposite handler, which does nothing once both values
 * are equal.
 */
#include "timeline/TimelineScrollSync.h"

#include <QScrollArea>
#include <QScrollBar>

TimelineScrollSync::TimelineScrollSync(QScrollArea *timelineScrollView, QScrollArea *timelineTimesScrollView,
                                       QObject *parent)
    : QObject(parent), m_timeline(timelineScrollView), m_ruler(timelineTimesScrollView)
{
    // Either area may be null; a missing one is not connected.
    if (m_timeline)
        connect(m_timeline->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                &TimelineScrollSync::timelineScrollViewDidChangeBounds);
    if (m_ruler)
        connect(m_ruler->horizontalScrollBar(), &QScrollBar::valueChanged, this,
                &TimelineScrollSync::timelineTimesScrollViewDidChangeBounds);
}

void TimelineScrollSync::timelineScrollViewDidChangeBounds()
{
    // A QPointer turns null when its scroll area is deleted, so a late scroll of the surviving one
    // ends here.
    if (!m_timeline || !m_ruler)
        return;
    const int xa = m_timeline->horizontalScrollBar()->value(), xb = m_ruler->horizontalScrollBar()->value();
    if (xa != xb)
        m_ruler->horizontalScrollBar()->setValue(xa);
}

void TimelineScrollSync::timelineTimesScrollViewDidChangeBounds()
{
    if (!m_timeline || !m_ruler)
        return;
    const int xa = m_timeline->horizontalScrollBar()->value(), xb = m_ruler->horizontalScrollBar()->value();
    if (xa != xb)
        m_timeline->horizontalScrollBar()->setValue(xb);
}
