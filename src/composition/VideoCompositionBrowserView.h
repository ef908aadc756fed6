#pragma once

#include <QMouseEvent>
#include <QWidget>

// The clip strip of one window, as far as the window and its playback controller use it:
// the position chosen on it, and whether clip edits by mouse are allowed. The composition
// subsystem draws it and posts "setCurrentTimeFromBrowserView" with it as the object.
class VideoCompositionBrowserView : public QWidget
{
    Q_OBJECT
    // Bound to the playback controller's viewControlsEnabled.
    Q_PROPERTY(bool videoViewAcceptsMouseEvents MEMBER videoViewAcceptsMouseEvents WRITE setVideoViewAcceptsMouseEvents
                   NOTIFY videoViewAcceptsMouseEventsChanged)
    // The position chosen on the strip, 0 to 1.
    Q_PROPERTY(double currentPercentTime MEMBER currentPercentTime)

public:
    explicit VideoCompositionBrowserView(QWidget *parent = nullptr) : QWidget(parent) {}

    bool videoViewAcceptsMouseEvents = false;
    void setVideoViewAcceptsMouseEvents(bool accepts)
    {
        if (videoViewAcceptsMouseEvents == accepts)
            return;
        videoViewAcceptsMouseEvents = accepts;
        emit videoViewAcceptsMouseEventsChanged();
    }
    double currentPercentTime = 0.0;

signals:
    void videoViewAcceptsMouseEventsChanged();

protected:
    // Not accepting mouse input, the strip leaves every press to the views behind it.
    void mousePressEvent(QMouseEvent *event) override { event->setAccepted(videoViewAcceptsMouseEvents); }
};
