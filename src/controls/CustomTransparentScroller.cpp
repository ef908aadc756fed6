/*
 * Draws just the slider part of the style's scroll bar and leaves the rest of the widget
 * unpainted.
 */
#include "controls/CustomTransparentScroller.h"

#include <QPainter>
#include <QStyleOptionSlider>

CustomTransparentScroller::CustomTransparentScroller(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
    // Keeps Qt from filling the background, so what lies behind shows as the track.
    setAttribute(Qt::WA_TranslucentBackground);
}

CustomTransparentScroller::~CustomTransparentScroller() = default;

void CustomTransparentScroller::paintEvent(QPaintEvent *)
{
    if (!isEnabled())
        return;
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_ScrollBarSlider;
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
}
