#pragma once

#include "platform/image/AffineTransform.h"
#include "platform/image/Path.h"

#include <QList>
#include <QPointF>

// The outlines the star reveals of the clip transitions cut the frame with: the corners of
// a regular polygon, and a star that runs between the corners of an outer and an inner
// polygon. Points are in a space whose y axis points up.
class StarOutlines
{
public:
    static double degree2radians(double degrees);

    // n + 1 corners of the regular n-gon of radius r about (cx, cy), clockwise: corner i,
    // for i = n, n − 1 … 0, lies in the direction 180° + adjustment + i · 360°/n, so with no
    // adjustment the list starts and ends at the leftmost corner (cx − r, cy). Empty for
    // n < 1.
    static QList<QPointF> polygonPointArray(long n, double cx, double cy, double r, double adjustment);

    // The closed star of n points at radius R about (cx, cy) with its inner corners at R · p,
    // each point mapped through `transform` as it is added: from outer[0], for k = 0 … n a
    // line to inner[k] then to outer[k], where inner is turned by half a point's angle. Filled
    // with the non-zero rule it is the star. Empty for n < 1.
    static Path starPathWithCenterX(double cx, double cy, double R, long n, double p, const AffineTransform &transform);
};
