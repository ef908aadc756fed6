/*
 * Fits a frame into a view and converts points to and from fractions of the resulting rectangle.
 * drawnPoint divides by the sides, so holdsDrawing has to pass first.
 */
#include "overlay/DrawingSpace.h"

#include <algorithm>

namespace DrawingSpace {

Rect drawingRectFor(const Size &viewSize, double s, const Size &drawingSize)
{
    const double vw = viewSize.width, vh = viewSize.height, dw = drawingSize.width, dh = drawingSize.height;
    // Stays 1 without a frame size, which avoids a division by zero.
    double k = 1;
    if (dw > 0 && dh > 0)
        k = std::min(vw * s / dw, vh * s / dh);
    // A 1920 × 1080 frame in a 400 × 400 view at scaling 2 gives 400 × 225, starting at (0, 87.5).
    const double w = dw / s * k, h = k * dh / s;
    return Rect((vw - w) / 2, (vh - h) / 2, w, h);
}

bool holdsDrawing(const Rect &rect)
{
    return rect.width > 0 && rect.height > 0;
}

QPointF drawnPoint(const QPointF &p, const Rect &rect)
{
    return {(p.x() - rect.x) / rect.width, (p.y() - rect.y) / rect.height};
}

QPointF viewPoint(const QPointF &u, const Rect &rect)
{
    return {rect.x + u.x() * rect.width, rect.y + u.y() * rect.height};
}

double referenceLength(const Rect &rect)
{
    return std::min(rect.width, rect.height);
}

} // namespace DrawingSpace
