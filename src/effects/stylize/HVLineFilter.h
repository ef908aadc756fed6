#pragma once

#include "effects/stylize/StylizeFilter.h"

// "Draw Lines": up to two straight bars of solid colour over the frame, a horizontal and a
// vertical one, each with a thickness (a fraction of the frame's longer side), a position
// (a fraction of the frame's height or width), an angle in degrees (clockwise) and a
// colour; the horizontal bar lies on top. An unturned bar spans the frame; a turned one is
// twice the longer side long, centred on the frame's middle, so it crosses the whole frame
// at any angle. With both thicknesses at 0 (the default) the frame passes as it is. The
// result is not cropped: bars reach beyond the frame.
class HVLineFilter : public StylizeFilter
{
    Q_OBJECT
public:
    HVLineFilter();
    static void registerFilter();

    Image outputImage() const override;

    // The placed bars for a frame of `size` (only its size counts), null when not drawn.
    Image verticalLine(const Size &size) const;
    Image horizontalLine(const Size &size) const;
};
