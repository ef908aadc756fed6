#include "controls/RightSquareScrollView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

RightSquareScrollView::RightSquareScrollView(QWidget *parent)
    : QScrollArea(parent)
{
}

RightSquareScrollView::~RightSquareScrollView() = default;

QRect RightSquareScrollView::cornerRect() const
{
    const QScrollBar *horizontal = horizontalScrollBar();
    const QScrollBar *vertical = verticalScrollBar();
    if (!horizontal || !vertical || !horizontal->isVisible() || !vertical->isVisible())
        return {};
    const QPoint origin = horizontal->mapTo(this, QPoint(0, 0));
    return {origin.x() + horizontal->width(), origin.y(), vertical->width(), horizontal->height()};
}

bool RightSquareScrollView::event(QEvent *event)
{
    // The scroll area's own paint events draw its frame and corner; the viewport's go to
    // paintEvent. The square is painted after the style's corner.
    const bool handled = QScrollArea::event(event);
    if (event->type() == QEvent::Paint) {
        const QRect corner = cornerRect();
        if (!corner.isEmpty()) {
            QPainter painter(this);
            painter.fillRect(corner, QColor::fromRgbF(0.19f, 0.19f, 0.19f));
        }
    }
    return handled;
}
