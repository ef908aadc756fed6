#pragma once

#include "effects/geometry/GeometryFilter.h"
#include "model/capabilities/SecondsTimedFilter.h"
#include "platform/image/AffineTransform.h"

// What the three timed motions share: they are timed in seconds since the start of their
// range. Each render works out the time elapsed since the start and builds a fresh graph;
// nothing survives from one frame to the next. "Time" 0 passes the frame, and so does every
// time after the motion's span. Main thread only.
class TimedMotionFilter : public GeometryFilter, public SecondsTimedFilter
{
    Q_OBJECT
protected:
    using GeometryFilter::GeometryFilter;

    // The elapsed time, never below 0.
    double elapsed() const;
    // The frame moved by `transform`, over opaque black, cut to the frame.
    static Image moved(const Image &frame, const AffineTransform &transform);
};
