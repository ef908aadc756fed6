#pragma once

#include <QObject>
#include <QPointer>

class QScrollArea;

// Keeps the timeline's and the ruler's horizontal scroll positions equal: a horizontal
// scroll of either scrolls the other to the same x, each keeping its own vertical position.
// The exchange ends by itself: the scroll it makes finds both positions equal. Main thread.
class TimelineScrollSync : public QObject
{
    Q_OBJECT

public:
    TimelineScrollSync(QScrollArea *timelineScrollView, QScrollArea *timelineTimesScrollView,
                       QObject *parent = nullptr);

    // The handlers of the two scroll views' moves.
    void timelineScrollViewDidChangeBounds();
    void timelineTimesScrollViewDidChangeBounds();

private:
    QPointer<QScrollArea> m_timeline;
    QPointer<QScrollArea> m_ruler;
};
