#pragma once

#include "effects/geometry/PadPlacedFilter.h"

// "Transform": the frame scaled by "Scale" and turned clockwise by "Angle" about its centre,
// the centre moved to the pad's point, over "Background Color". Its rectangle is the
// transformed frame's bounding box.
class AffineTransformFilter : public PadPlacedFilter
{
    Q_OBJECT
public:
    AffineTransformFilter();
    Image outputImage() const override;
};
