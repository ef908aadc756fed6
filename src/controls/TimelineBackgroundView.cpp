/*
 * Fills the widget dark grey and strokes a shadowed black rectangle on it, whose right and bottom
 * sides keep clear of the linked scroll view's visible scrollers. The scrollers are measured at
 * each paint, so the frame follows a change in them only when the widget is repainted.
 */
#include "controls/TimelineBackgroundView.h"

#include "controls/DrawingShadow.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

TimelineBackgroundView::TimelineBackgroundView(QWidget *parent)
    : QWidget(parent)
{
}

TimelineBackgroundView::~TimelineBackgroundView() = default;

void TimelineBackgroundView::paintEvent(QPaintEvent *)
{
    const double w = width();
    const double h = height();
    double a = 0;
    double b = 0;
    if (m_timelineScrollView) {
        if (QScrollBar *bar = m_timelineScrollView->horizontalScrollBar(); bar && bar->isVisible())
            a = bar->height();
        if (QScrollBar *bar = m_timelineScrollView->verticalScrollBar(); bar && bar->isVisible())
            b = bar->width();
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor::fromRgbF(0.11f, 0.11f, 0.11f));
    painter.translate(0, h);
    // From here y grows upwards from the bottom edge. In a view 300 high with a horizontal
    // scroller of 15, the frame runs from 15 up to 250.
    painter.scale(1, -1);
    QPainterPath path;
    path.moveTo(100, a);
    path.lineTo(100, h - 50);
    path.lineTo(w - b, h - 50);
    path.lineTo(w - b, a);
    path.lineTo(100, a);
    DrawingShadow::drawWithShadow(painter, path.boundingRect().adjusted(-2, -2, 2, 2), QPointF(0, -1), 5, [&](QPainter &p) {
        p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    });
}
