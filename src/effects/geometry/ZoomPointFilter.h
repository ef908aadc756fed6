#pragma once

#include "effects/geometry/TimedMotionFilter.h"

// "Zooming": the frame zooms in by "Scale" (from 1 to 1 + S) over each of "Repeat" periods of
// |"Time"| seconds, holds the full zoom for "Standby Time" seconds and zooms back out over
// "Return Time" seconds (a negative "Time" plays both the other way). The point that stays
// in place is the frame's centre for "Center Offset" 1 and, for 0, the point of the frame's
// border ellipse in "Direction" (0 the top centre, 90 the right centre).
class ZoomPointFilter : public TimedMotionFilter
{
    Q_OBJECT
public:
    ZoomPointFilter();
    Image outputImage() const override;
};
