#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include "platform/image/Path.h"

// The outlines a layer effect draws its picture through, in the picture's own coordinates
// (0, 0)–(W, H), origin bottom-left, which the placement then maps onto the frame: the clip
// shapes of the "Clip Animation Filter" menu with their star and polygon builders, and the
// regions the start and end animations reveal. Pure functions; the layer's drawing holds the
// state.
namespace LayerGeometry {

constexpr double pi = 3.141592653589793;

double degree2radians(double degrees);

// `sides` + 1 points (the first and the last at the same place) on the circle of `radius`
// about (cx, cy), walked from k = sides down to 0 at the angles k·(360 / sides) +
// `adjustment` degrees less the star's own rotation; the first point lies at 180° less that
// rotation from the centre, so a positive rotation turns the polygon clockwise.
QList<QPointF> polygonPointArray(int sides, double cx, double cy, double radius, double adjustment,
                                 double starRotationDegrees);

// The star of `sides` points about (cx, cy): outer corners at `radius`, inner ones at
// radius × `pointyness` halfway between them, every point through `transform`.
Path starPathWithCenterX(double cx, double cy, double radius, int sides, double pointyness,
                         const QTransform &transform, double starRotationDegrees);

// The inputs of the clip menu.
struct ClipInputs
{
    quint64 clip = 0;          // 0 rectangle … 5 star; past 5 counts as 0
    double radius = 0.5;       // c: 0.5 gives the whole picture
    double borderRadius = 0.1; // b: corner radius of the rounded rectangle, of w and h
    double starSides = 5;      // rounded up
    double starLength = 0.5;   // inner radius as a fraction of the outer
    double starRotation = 0;   // degrees, clockwise
};

// The clip's width and height: 2·W·c and 2·H·c rounded to whole units.
QSizeF clipSize(double W, double H, double c);
// The move that puts a shape made for the whole picture into the clip's rectangle, centred:
// scaled by (w / W, h / H) about the origin, then moved by ((W − w) / 2, (H − h) / 2).
QTransform clipTransform(double W, double H, double c);
// The outline of the clip shape; the whole picture for the rectangle.
Path clipOutline(double W, double H, const ClipInputs &inputs);

// The region a start (or end) animation leaves visible at progress `p` (the start's f or
// the end's g, 0 to 1): a strip for items 3 and 4, a polygon edged by a 45-degree diagonal
// for items 5 to 8; empty for any other item.
Path revealRegion(bool start, quint64 item, double p, double W, double H);

} // namespace LayerGeometry
