/*
 * Fills its whole rectangle with one flat grey; nothing else is drawn and no state is kept.
 */
#include "controls/DrawBackgroundView.h"

#include <QPainter>

DrawBackgroundView::DrawBackgroundView(QWidget *parent)
    : QWidget(parent)
{
}

DrawBackgroundView::~DrawBackgroundView() = default;

void DrawBackgroundView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0.11f, 0.11f, 0.11f));
}
