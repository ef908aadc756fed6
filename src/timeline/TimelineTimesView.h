#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

class QScrollArea;
class TimelineView;

// The time ruler above the timeline: ticks and time labels over the timeline's time axis,
// the playhead as an amber tag, the time last chosen or reached by a seek as a blue tag (the
// seek mark), and seeks made by pressing, dragging and releasing on it. With the timeline's
// magnet on, a chosen time snaps afresh at every event to effect edges, the playhead,
// markers and clip boundaries within 5 × timelineScaleFactor points (5 s at zoom 1), later
// tests winning.
//
// The ruler reads the timeline (its scale, zoom, duration, magnet and neighbours: the
// player, the clips, the effect rows, the markers). Coordinates: x is the timeline's, y grows
// upwards from the bottom edge. A time t lies at x = t × s, s = timelineScaleFactor ×
// zoomValue points per second.
//
// Main thread only.
class TimelineTimesView : public QWidget
{
    Q_OBJECT

public:
    explicit TimelineTimesView(QWidget *parent = nullptr);

    TimelineView *timelineView() const { return m_timelineView; }
    void setTimelineView(TimelineView *view) { m_timelineView = view; }
    // The scroll view that holds the ruler: its resizes widen the ruler to the timeline.
    void setTimelineTimesScrollView(QScrollArea *scrollView);

    // The seek mark's point (its x), the time chosen or reached last, the playhead's time
    // and whether drags and releases seek. Plain stores; a writer asks for the redraw.
    QPointF currentMousePoint() const { return m_currentMousePoint; }
    void setCurrentMousePoint(QPointF point) { m_currentMousePoint = point; }
    double currentTimeValue() const { return m_currentTimeValue; }
    void setCurrentTimeValue(double seconds) { m_currentTimeValue = seconds; }
    double currentDynamicTimeValue() const { return m_currentDynamicTimeValue; }
    void setCurrentDynamicTimeValue(double seconds) { m_currentDynamicTimeValue = seconds; }
    bool canSeekTime() const { return m_canSeekTime; }
    void setCanSeekTime(bool canSeek) { m_canSeekTime = canSeek; }
    bool isMouseDown() const { return m_isMouseDown; }

    // Points per second, and the major and minor tick intervals in seconds for the ruler's
    // present width.
    double pointsPerSecond() const;
    double majorInterval() const;
    // A label's text for `seconds`: "60.0 s", or "00:01:00:00" while the document shows clocks.
    QString labelForTime(double seconds) const;
    // The time the ruler chooses for a pointer at `x`, snapped while the magnet is on (the
    // seek mark follows a snap).
    double snappedTimeForX(double x);

    // A resize of its scroll view: the ruler is made as wide as the timeline when narrower.
    void viewDidEndLiveResize();

    // Converting between the ruler's upward y and the widget's.
    QPointF fromWidget(QPointF point) const { return {point.x(), height() - point.y()}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Clamped to the composition, then sought; the seek mark follows a clamp.
    void clampAndSeek(double t);
    void redrawTimeline();

    QPointer<TimelineView> m_timelineView;
    QPointer<QScrollArea> m_scrollView;
    QPointF m_currentMousePoint;
    double m_currentTimeValue = 0.0;
    double m_currentDynamicTimeValue = 0.0;
    bool m_canSeekTime = false;
    bool m_isMouseDown = false;
};
