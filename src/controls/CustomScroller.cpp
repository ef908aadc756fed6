/*
 * Paints the flat track, then only the slider part of the style's scroll bar.
 */
#include "controls/CustomScroller.h"

#include <QPainter>
#include <QStyleOptionSlider>

CustomScroller::CustomScroller(Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
}

CustomScroller::~CustomScroller() = default;

void CustomScroller::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgbF(0.19f, 0.19f, 0.19f));
    if (!isEnabled())
        return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_ScrollBarSlider;
    // Overlay depends on the pixels below, so the track has to be there first: over 0.19 grey an
    // opaque white knob gives 2 × 0.19 = 0.38.
    painter.setCompositionMode(QPainter::CompositionMode_Overlay);
    style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
}
