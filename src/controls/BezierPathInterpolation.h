#pragma once

#include <QList>
#include <QPainterPath>
#include <QPointF>

#include <optional>

// Smooth paths through a list of points: centripetal-style Catmull-Rom curves turned into
// cubic Bézier segments, so that a handful of control points gives a curve that passes
// through every one of them.
class BezierPathInterpolation
{
public:
    // The path through `points`, or nothing for fewer than four points. An open path
    // starts at the second point and ends at the last-but-one: the first and last points
    // only shape the curve's ends. A closed path covers every point and is closed. Chord
    // lengths are raised to `alpha` (0.5 gives the centripetal form).
    static std::optional<QPainterPath> interpolateCGPointsWithCatmullRom(const QList<QPointF> &points, bool closed,
                                                                       float alpha);

    // Length of (dx, dy), summed and rooted in single precision as the chords are measured.
    static float CGPointLength(double dx, double dy);
};
