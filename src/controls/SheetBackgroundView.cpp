/*
 * Fills the whole widget with one opaque dark grey each time it is painted.
 */
#include "controls/SheetBackgroundView.h"

#include <QPainter>

SheetBackgroundView::SheetBackgroundView(QWidget *parent)
    : QWidget(parent)
{
}

SheetBackgroundView::~SheetBackgroundView() = default;

void SheetBackgroundView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0.11f, 0.11f, 0.11f));
}
