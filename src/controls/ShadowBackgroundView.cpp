/*
 * Strokes a black outline with a shadow along the widget's edges, narrowed by the linked scroll
 * view's vertical scroller while that shows.
 */
#include "controls/ShadowBackgroundView.h"

#include "controls/DrawingShadow.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QScrollBar>

ShadowBackgroundView::ShadowBackgroundView(QWidget *parent)
    : QWidget(parent)
{
}

ShadowBackgroundView::~ShadowBackgroundView() = default;

void ShadowBackgroundView::paintEvent(QPaintEvent *)
{
    double v = 0;
    if (m_scrollView) {
        QScrollBar *bar = m_scrollView->verticalScrollBar();
        // A hidden bar still has a width, so visibility decides: in a view 300 wide, a visible bar
        // of 15 leaves a frame of 285.
        if (bar && bar->isVisible())
            v = bar->width();
    }
    const QRectF frame(0, 0, width() - v, height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawingShadow::drawWithShadow(painter, frame.adjusted(-1, -1, 1, 1), QPointF(0, 0), 6, [&](QPainter &p) {
        p.setPen(QPen(Qt::black, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRect(frame);
    });
}
