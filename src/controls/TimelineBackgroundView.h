#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>

// The timeline area's dark background with a shadowed frame 100 points in from the left and
// 50 down from the top that stops at the timeline's scrollers.
class TimelineBackgroundView : public QWidget
{
    Q_OBJECT

public:
    explicit TimelineBackgroundView(QWidget *parent = nullptr);
    ~TimelineBackgroundView() override;

    QAbstractScrollArea *timelineScrollView() const { return m_timelineScrollView.data(); }
    void setTimelineScrollView(QAbstractScrollArea *scrollView) { m_timelineScrollView = scrollView; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<QAbstractScrollArea> m_timelineScrollView;
};
