/*
 * Gives a scroll area a grey corner widget.
 */
#include "app/RightSquareScrollView.h"

#include <QPalette>

RightSquareScrollView::RightSquareScrollView(QWidget *parent)
    : QScrollArea(parent)
{
    auto *corner = new QWidget(this);
    // Without this a plain child widget would not paint its palette's Window colour.
    corner->setAutoFillBackground(true);
    QPalette palette = corner->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.19f, 0.19f, 0.19f));
    corner->setPalette(palette);
    setCornerWidget(corner);
}

RightSquareScrollView::~RightSquareScrollView() = default;
