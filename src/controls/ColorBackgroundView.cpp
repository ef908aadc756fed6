#include "controls/ColorBackgroundView.h"

#include <QMouseEvent>
#include <QPainter>

ColorBackgroundView::ColorBackgroundView(QWidget *parent)
    : QWidget(parent)
{
    // Declared opaque, but the fill is translucent: Qt's opaque-paint attribute would leave
    // stale pixels below it, so the parent still paints first.
}

ColorBackgroundView::~ColorBackgroundView() = default;

void ColorBackgroundView::mousePressEvent(QMouseEvent *event)
{
    // Taking the focus away from the editor ends its editing (and commits its text).
    if (QWidget *top = window())
        if (QWidget *focused = top->focusWidget())
            focused->clearFocus();
    event->accept();
}

void ColorBackgroundView::paintEvent(QPaintEvent *)
{
    const double w = width();
    const double h = height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor::fromRgbF(0.18f, 0.17f, 0.18f, 0.8f));
    // Edges in bottom-left-origin terms: the left and right edges are one point wide, the
    // top and bottom two; the stroke colour is the default black.
    painter.translate(0, h);
    painter.scale(1, -1);
    auto edge = [&](QPointF from, QPointF to, double width) {
        painter.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(from, to);
    };
    edge({0, 0}, {0, h}, 1);
    edge({0, h}, {w, h}, 2);
    edge({w, h}, {w, 0}, 1);
    edge({w, 0}, {0, 0}, 2);
}
