/*
 * Scrolls by the distance a point lies outside the viewport, separately for each axis.
 */
#include "timeline/Autoscroll.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <cmath>

void autoscrollToPoint(QWidget *view, QPointF point)
{
    if (!view || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return;
    QWidget *viewport = view->parentWidget();
    auto *scrollArea = viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
    // The view must be the direct child of the scroll area's own viewport; deeper nesting scrolls
    // nothing.
    if (!scrollArea || scrollArea->viewport() != viewport)
        return;
    const QPointF inViewport = view->mapTo(viewport, point);
    const auto step = [](QScrollBar *bar, double position, double extent) {
        if (!bar)
            return;
        // Rounding goes away from zero, so 0.3 outside still scrolls by 1. The scroll bar itself
        // holds the value within its range.
        if (position < 0)
            bar->setValue(bar->value() + int(std::floor(position)));
        else if (position > extent)
            bar->setValue(bar->value() + int(std::ceil(position - extent)));
    };
    step(scrollArea->horizontalScrollBar(), inViewport.x(), viewport->width());
    step(scrollArea->verticalScrollBar(), inViewport.y(), viewport->height());
}
