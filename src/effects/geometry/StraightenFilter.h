#pragma once

#include "effects/geometry/GeometryFilter.h"

// "Straighten": the frame turned clockwise by "Angle" (degrees) through the built-in
// straighten, which enlarges it so that no empty corner shows. Not cut again: the built-in
// keeps the frame's extent.
class StraightenFilter : public GeometryFilter
{
    Q_OBJECT
public:
    StraightenFilter();
    Image outputImage() const override;
};
