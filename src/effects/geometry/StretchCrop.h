#pragma once

#include "effects/geometry/GeometryFilter.h"

// "Stretch & Crop": the frame fitted by the built-in stretch-and-crop to "X Size (%)" and
// "Y Size (%)" of its own size, with the built-in's crop and centre-stretch amounts, centred
// on the frame over black. Its attributes are the built-in's without its target size, plus
// the two sizes.
class StretchCrop : public GeometryFilter
{
    Q_OBJECT
public:
    StretchCrop();
    QVariantMap customAttributes() const override;
    Image outputImage() const override;
};
