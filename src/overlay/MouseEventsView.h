#pragma once

#include <QWidget>

class QMouseEvent;

// The video view of a document window: the preview's display surface lies inside it and
// the drawing overlay draws over it. While it does not accept mouse input (playback runs,
// the window is busy) every press, move and release over it is ignored and passes on.
class MouseEventsView : public QWidget
{
    Q_OBJECT
    // Bound to the controller's viewControlsEnabled.
    Q_PROPERTY(bool acceptsMouseInputEvents READ acceptsMouseInputEvents WRITE setAcceptsMouseInputEvents NOTIFY
                   acceptsMouseInputEventsChanged)
    // The preview shows the split picture: the overlay draws for its halved picture.
    Q_PROPERTY(bool viewIsSplit READ viewIsSplit WRITE setViewIsSplit NOTIFY viewIsSplitChanged)

public:
    explicit MouseEventsView(QWidget *parent = nullptr) : QWidget(parent) {}

    bool acceptsMouseInputEvents() const { return m_acceptsMouseInputEvents; }
    void setAcceptsMouseInputEvents(bool accepts);
    bool viewIsSplit() const { return m_viewIsSplit; }
    void setViewIsSplit(bool split);

signals:
    void acceptsMouseInputEventsChanged();
    void viewIsSplitChanged();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_acceptsMouseInputEvents = false;
    bool m_viewIsSplit = false;
};
