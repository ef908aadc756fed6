#pragma once

#include <QPointF>
#include <QWidget>

// The time ruler above the timeline, as far as the playback controller uses it: the values
// it draws. The timeline subsystem draws it; until then the values are only stored.
class TimelineTimesView : public QWidget
{
    Q_OBJECT

public:
    explicit TimelineTimesView(QWidget *parent = nullptr) : QWidget(parent) {}

    // The cursor's point on the ruler, the cursor's time, the time while playing (seconds)
    // and whether the ruler may seek.
    QPointF currentMousePoint;
    double currentTimeValue = 0.0;
    double currentDynamicTimeValue = 0.0;
    bool canSeekTime = false;
    virtual void setCurrentMousePoint(const QPointF &point) { currentMousePoint = point; }
    virtual void setCurrentTimeValue(double seconds) { currentTimeValue = seconds; }
    virtual void setCurrentDynamicTimeValue(double seconds) { currentDynamicTimeValue = seconds; }
    virtual void setCanSeekTime(bool canSeek) { canSeekTime = canSeek; }
};
