#pragma once

#include "effects/geometry/TimedMotionFilter.h"

// "Move & Zoom": once per period of |"Time"| seconds, for "Repeat" periods, the frame slides
// in "Direction" (0 up, 90 right, y up) while it scales towards "Scale" and turns clockwise by
// "Rotation Angle"; a negative "Time" runs each period backwards from its end state.
//
// With g the part of the period gone (0 to 1), the scale is k = 1 + S·g for S ≥ 1 (so at
// S = 2 a period ends at three times the size) and 1 − (1 − S)·g below 1; the travel along
// each axis is that axis's size · g · (1 + (k − 1) / 2). At exactly S = 1 the frame is not
// scaled, but the travel still takes k = 1 + g.
class MoveAroundFilter : public TimedMotionFilter
{
    Q_OBJECT
public:
    MoveAroundFilter();
    Image outputImage() const override;
};
