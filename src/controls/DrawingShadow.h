#pragma once

#include <QPointF>
#include <QRectF>

#include <functional>

class QPainter;

// Drop shadows for the drawn controls. What `draw` paints (through the painter it is
// handed, which has the target painter's transform) is composited over a blurred black copy
// of itself. `offset` is in points with y growing upwards, whatever the drawing's own
// orientation, so a negative y always puts the shadow below; `blurRadius` is in points.
// `area` bounds what `draw` paints, in the painter's coordinates: only that area (with room
// for the blur) is worked on, whatever the size of the device behind the painter.
class DrawingShadow
{
public:
    static void drawWithShadow(QPainter &painter, const QRectF &area, QPointF offset, double blurRadius,
                               const std::function<void(QPainter &)> &draw);
};
