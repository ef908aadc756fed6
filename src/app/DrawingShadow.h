#pragma once

#include <QPointF>

#include <functional>

class QPainter;

// Drop shadows for the drawn controls. What `draw` paints (through the painter it is
// handed, which has the target painter's transform) is composited over a blurred black copy
// of itself. `offset` is in points with y growing upwards, whatever the drawing's own
// orientation, so a negative y always puts the shadow below; `blurRadius` is in points.
class DrawingShadow
{
public:
    static void drawWithShadow(QPainter &painter, QPointF offset, double blurRadius,
                               const std::function<void(QPainter &)> &draw);
};
