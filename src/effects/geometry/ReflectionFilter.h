#pragma once

#include "effects/geometry/GeometryFilter.h"

// "Specular": the frame mirrored left to right about its vertical centre line; below 1,
// "Compositing" mixes the mirror with the unmirrored frame through the chain's mix filter
// ("MixFilter": 1 the mirror alone).
class ReflectionFilter : public GeometryFilter
{
    Q_OBJECT
public:
    ReflectionFilter();
    Image outputImage() const override;
};
