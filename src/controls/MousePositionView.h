#pragma once

#include <QMutex>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include "model/capabilities/PositionPad.h"

class PositionPadDelegate;

// The square pad that places an effect at a point of the frame. The position is kept as
// fractions of the pad's size with the origin at the bottom-left corner (y up); mouse
// positions are converted once, where the events arrive. Never takes the keyboard focus.
class MousePositionView : public QWidget, public PositionPad
{
    Q_OBJECT
    // Bound to the controller's "viewControlsEnabled" by the panels.
    Q_PROPERTY(bool acceptsMouseEvents READ acceptsMouseEvents WRITE setAcceptsMouseEvents NOTIFY
                   acceptsMouseEventsChanged)

public:
    explicit MousePositionView(QWidget *parent = nullptr);
    ~MousePositionView() override;

    bool acceptsMouseEvents() const { return m_acceptsMouseEvents; }
    void setAcceptsMouseEvents(bool accepts);

    // Read and written as one unit: effects read it while they render. Setting does not
    // redisplay. Not clamped: positions outside the pad are kept as they are.
    QPointF mousePoint() const override;
    void setMousePoint(QPointF point) override;
    // Redraws the dot (from any code that moved it).
    void setNeedsDisplay() override { update(); }

    uint mouseColor() const { return m_mouseColor; }
    void setMouseColor(uint color) { m_mouseColor = color; }

    bool updateUndoForView() const { return m_updateUndoForView; }
    void setUpdateUndoForView(bool update) { m_updateUndoForView = update; }

    // The window's controller; it must derive from PositionPadDelegate for the pad to answer
    // the mouse at all (without it no player item can be ready).
    QObject *videoController() const { return m_videoController.data(); }
    void setVideoController(QObject *controller) { m_videoController = controller; }

    static QColor colorForMouseColor(uint mouseColor);

    QSize sizeHint() const override { return {100, 100}; }

signals:
    void acceptsMouseEventsChanged(bool accepts);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    PositionPadDelegate *delegate() const;
    bool answersMouse() const;
    void moveTo(QPointF widgetPosition);

    bool m_acceptsMouseEvents = true;
    mutable QMutex m_pointLock;
    QPointF m_mousePoint{0.5, 0.5};
    uint m_mouseColor = 0;
    bool m_updateUndoForView = false;
    bool m_pressed = false; // a press was taken and its release has not come yet
    QPointer<QObject> m_videoController;
};
