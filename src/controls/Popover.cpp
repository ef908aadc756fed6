#include "controls/Popover.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

Popover::Popover(QWidget *parent, Behavior behavior) : QWidget(parent), m_behavior(behavior)
{
    setBehavior(behavior);
    // The click that closes a transient popover is passed on here, whatever the platform's
    // own habit with popups.
    setAttribute(Qt::WA_NoMouseReplay);
    setAttribute(Qt::WA_StyledBackground);
    // The dark look of the window's panels; the controls inside keep their own styling.
    setStyleSheet(QStringLiteral("Popover { background-color: rgb(38, 38, 40); border: 1px solid rgb(70, 70, 74); "
                                 "border-radius: 6px; } QLabel { color: white; }"));
}

void Popover::setBehavior(Behavior behavior)
{
    m_behavior = behavior;
    // A popup closes on any click outside it; a tool window stays over its window.
    const Qt::WindowFlags flags = behavior == Behavior::Transient ? Qt::Popup | Qt::FramelessWindowHint
                                                                  : Qt::Tool | Qt::FramelessWindowHint;
    const bool shown = isVisible();
    setWindowFlags(flags);
    if (shown)
        show();
}

void Popover::showRelativeToRect(const QRectF &rect, QWidget *view, Edge preferredEdge)
{
    m_anchorRect = rect;
    m_anchorView = view;
    adjustSize();
    const QSize size = sizeHint().expandedTo(minimumSizeHint()).expandedTo(QSize(60, 30));
    QRect anchor = rect.toAlignedRect();
    if (view)
        anchor = QRect(view->mapToGlobal(anchor.topLeft()), anchor.size());
    const QScreen *screen = view && view->screen() ? view->screen() : this->screen();
    QRect room = screen ? screen->availableGeometry() : QRect(anchor.center() - QPoint(5000, 5000), QSize(10000, 10000));
    // Inside the anchor's window along each direction it fits in there: a popover over a
    // cell at the window's edge is shifted in, not cut off by the edge.
    if (const QWidget *window = view ? view->window() : nullptr) {
        const QRect inWindow = window->frameGeometry().intersected(room);
        if (inWindow.width() >= size.width()) {
            room.setLeft(inWindow.left());
            room.setRight(inWindow.right());
        }
        if (inWindow.height() >= size.height()) {
            room.setTop(inWindow.top());
            room.setBottom(inWindow.bottom());
        }
    }
    constexpr int gap = 6;
    const int x = std::clamp(anchor.center().x() - size.width() / 2, room.left(), std::max(room.left(), room.right() + 1 - size.width()));
    const int above = anchor.top() - gap - size.height();
    const int below = anchor.bottom() + gap;
    m_shownEdge = preferredEdge;
    if (preferredEdge == Edge::MaxY && above < room.top())
        m_shownEdge = Edge::MinY;
    else if (preferredEdge == Edge::MinY && below + size.height() > room.bottom() && above >= room.top())
        m_shownEdge = Edge::MaxY;
    const int y = m_shownEdge == Edge::MaxY ? above : below;
    resize(size);
    move(x, std::clamp(y, room.top(), std::max(room.top(), room.bottom() + 1 - size.height())));
    m_closing = false;
    // A transient popover is opened to be typed in: its first field takes the keys at once,
    // its value selected so that typing replaces it.
    if (m_behavior == Behavior::Transient)
        focusFirstField();
    show();
}

void Popover::focusFirstField()
{
    for (QWidget *widget = nextInFocusChain(); widget && widget != this; widget = widget->nextInFocusChain()) {
        auto *field = qobject_cast<QLineEdit *>(widget);
        if (!field || !isAncestorOf(field) || field->isHidden() || !field->isEnabled()
            || !(field->focusPolicy() & Qt::TabFocus))
            continue;
        field->setFocus(Qt::PopupFocusReason);
        field->selectAll();
        return;
    }
}

void Popover::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A click outside hides a transient popover without closing it: both are a close.
    if (!m_closing) {
        m_closing = true;
        emit didClose();
    }
}

void Popover::mousePressEvent(QMouseEvent *event)
{
    if (m_behavior != Behavior::Transient || rect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A click outside: the popover closes and the click goes on to the window under it, as
    // if the popover had not been there (a popup would keep it: a click on the position
    // slider that closes a marker's name would not move the slider).
    event->accept();
    const QPointF global = event->globalPosition();
    close();
    QWidget *under = QApplication::widgetAt(global.toPoint());
    QWindow *window = under && under->window() != this ? under->window()->windowHandle() : nullptr;
    if (!window)
        return;
    QMouseEvent press(QEvent::MouseButtonPress, window->mapFromGlobal(global), global, event->button(), event->buttons(),
                      event->modifiers());
    QCoreApplication::sendEvent(window, &press);
}

void Popover::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
