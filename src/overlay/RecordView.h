#pragma once

#include <QPointer>
#include <QWidget>

class MouseEventsView;

// The small round record button: a red disc with a dark rim while idle, a red square with
// a dark border while its session (a drawing mode or a voice-over) runs. Its role is given
// by the pair of outlets set on it: the path pair, else the mask pair, else the tracking
// pair; a button with none of them is the voice-over button. A drawing button turns its
// session round at a click and tells its video view; the voice-over button asks for the
// recording to start or end (its signals) and leaves its state to the recording. A disabled button
// ignores clicks and keeps its look. Main thread only.
class RecordView : public QWidget
{
    Q_OBJECT
    // Set from outside by property name: the window's start-up and the disabling of an
    // untitled window's controls.
    Q_PROPERTY(bool sessionIsRunning READ sessionIsRunning WRITE setSessionIsRunning)
    Q_PROPERTY(bool recordViewAcceptsMouseDown READ recordViewAcceptsMouseDown WRITE setRecordViewAcceptsMouseDown)
    Q_PROPERTY(bool recordViewIsDisabled READ recordViewIsDisabled WRITE setRecordViewIsDisabled)

public:
    explicit RecordView(QWidget *parent = nullptr);
    ~RecordView() override;

    bool sessionIsRunning() const { return m_sessionIsRunning; }
    // Does not redraw: the caller asks for that.
    void setSessionIsRunning(bool running) { m_sessionIsRunning = running; }
    bool recordViewAcceptsMouseDown() const { return m_acceptsMouseDown; }
    void setRecordViewAcceptsMouseDown(bool accepts) { m_acceptsMouseDown = accepts; }
    bool recordViewIsDisabled() const { return m_isDisabled; }
    void setRecordViewIsDisabled(bool disabled) { m_isDisabled = disabled; }

    // The outlet pairs (the controller is the window's; only whether it is set counts).
    void setPathOutlets(QObject *videoController, MouseEventsView *view);
    void setMaskOutlets(QObject *videoController, MouseEventsView *view);
    void setTrackingOutlets(QObject *videoController, MouseEventsView *view);

    // What a click does (the press handler calls it).
    void mouseDown();

    QSize sizeHint() const override { return {20, 20}; }

signals:
    // A click on the voice-over button: while idle, to start a recording; while its session
    // runs, to end it.
    void captureSessionStartAsked();
    void captureSessionEndAsked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool m_sessionIsRunning = false;
    bool m_acceptsMouseDown = false;
    bool m_isDisabled = false;
    QPointer<QObject> m_pathVideoController, m_maskVideoController, m_trackingVideoController;
    QPointer<MouseEventsView> m_pathMouseEventsView, m_maskMouseEventsView, m_trackingMouseEventsView;
};
