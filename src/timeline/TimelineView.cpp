#include "timeline/TimelineView.h"

#include "timeline/TimelineTimesView.h"

TimelineTimesView *TimelineView::timelineTimesView() const
{
    return m_timelineTimesView;
}

void TimelineView::setTimelineTimesView(TimelineTimesView *view)
{
    m_timelineTimesView = view;
}
