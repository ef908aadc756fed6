#pragma once

#include <QPointF>

#include "platform/image/Geometry.h"

// The space everything drawn over the video is kept in. The video view shows the frame
// fitted into its bounds with its aspect ratio and centred: that rectangle, in the view's
// points with the origin at the bottom-left and y up, is the drawing rectangle. A drawn
// point is a pair of fractions of it, (0, 0) its bottom-left corner and (1, 1) its top-right,
// not clamped: a point beside the picture lies below 0 or above 1. The trackers' normalised
// boxes are in the same space, so boxes and drawn points pass between them unchanged.
namespace DrawingSpace {

// The frame of `drawingSize` pixels fitted into a view of `viewSize` points whose backing
// store has `pixelScaling` pixels a point, centred; the view's origin is not added. The
// scaling cancels out: a double-density display gives the same rectangle. Without a frame
// size (a side not above 0) the rectangle is the size over the scaling, centred, which has
// no area and draws nothing.
Rect drawingRectFor(const Size &viewSize, double pixelScaling, const Size &drawingSize);

// Whether `rect` can hold drawn points: both sides above 0 (a view without a frame has none,
// and nothing is drawn, hit or recorded there).
bool holdsDrawing(const Rect &rect);

// The drawn point of the view point `p` (fractions of `rect`, unclamped); `rect` must hold
// drawing.
QPointF drawnPoint(const QPointF &p, const Rect &rect);
// And back: the view point of the drawn point `u`.
QPointF viewPoint(const QPointF &u, const Rect &rect);

// The length shapes and thresholds are measured in: the rectangle's shorter side.
double referenceLength(const Rect &rect);

} // namespace DrawingSpace
