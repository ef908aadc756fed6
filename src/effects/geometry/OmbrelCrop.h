#pragma once

#include "effects/geometry/GeometryFilter.h"

// "Ombrel Crop", the letterbox: the central full-width band of "Crop size" of the frame's
// height, between two bars of "Color".
class OmbrelCrop : public GeometryFilter
{
    Q_OBJECT
public:
    OmbrelCrop();
    Image outputImage() const override;
};
