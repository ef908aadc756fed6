/*
 * Gives the timed motions a clock that reads 0 for a negative elapsed time, and a shared way to
 * draw a moved frame.
 */
#include "effects/geometry/TimedMotionFilter.h"

#include <algorithm>

#include "effects/geometry/GeometryEffects.h"

double TimedMotionFilter::elapsed() const
{
    return std::max(elapsedSeconds(), 0.0);
}

Image TimedMotionFilter::moved(const Image &frame, const AffineTransform &transform)
{
    return GeometryEffects::over(frame.imageByApplyingTransform(transform), Color(0, 0, 0, 1), frame.extent());
}
