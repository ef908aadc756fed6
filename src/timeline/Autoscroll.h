#pragma once

#include <QPointF>

class QWidget;

// Scrolls the scroll view that holds `view` so that `point` (in `view`'s widget coordinates)
// comes into sight: by the distance it lies outside the visible area, on each axis. Nothing
// when the view has no scroll view or the point is in sight. One drag event, one step: the
// view scrolls as long as the pointer (or the edge being dragged) stays outside.
void autoscrollToPoint(QWidget *view, QPointF point);
