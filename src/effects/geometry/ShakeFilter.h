#pragma once

#include "effects/geometry/TimedMotionFilter.h"

// "Shaker" (registered as "ShakerFilter"): the frame jitters by a fresh random offset on
// every render, its strength rising from nothing to "Width" / 10 of half the shorter side
// over each period of "Rise Time" seconds, for "Repeat" periods; then it stands still. The
// uncovered edge repeats the frame's border, over black. The random generator is the C
// library's, seeded from the time of day once per process.
class ShakeFilter : public TimedMotionFilter
{
    Q_OBJECT
public:
    ShakeFilter();
    Image outputImage() const override;
};
