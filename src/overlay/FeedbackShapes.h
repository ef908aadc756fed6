#pragma once

#include <QPainterPath>
#include <QPointF>

// The shapes the drawing shows while a stroke is drawn or a tool is tried, in the video
// view's points (origin bottom-left, y up). Sizes are in points: the callers scale the
// records' fractions by the drawing rectangle's shorter side.
namespace FeedbackShapes {

// A circle of `diameter` centred on `c` (the path's head, a brush dab).
QPainterPath circle(const QPointF &c, double diameter);

// The clip shape `index` (1 rectangle, 2 rounded rectangle, 3 circle, 4 ellipse, 5
// triangle) `w` wide and `h` high centred on `c`, turned clockwise on screen by
// `angleDegrees` about `c` (the circle is never turned). Empty for any other index.
//   1: the rectangle (c.x − w/2, c.y − h/2, w, h)
//   2: the same with corner radii w/10 across and h/10 up
//   3: a circle of diameter min(w, h)
//   4: w wide and min(w, h) high (corner radii w/2 and min(w, h)/2)
//   5: from the bottom-left corner up to the top centre and down to the bottom-right
QPainterPath clipShape(int index, const QPointF &c, double w, double h, double angleDegrees);

// The box `w` × `h` centred on `c`.
QPainterPath box(const QPointF &c, double w, double h);

} // namespace FeedbackShapes
