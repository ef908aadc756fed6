#pragma once

#include "effects/stylize/PointCentredFilter.h"

// "Vignette Effect": darkens the frame around a point (or lightens it, with a negative
// intensity) with the built-in vignette. The vignette's radius is half the side of the
// placed square: "inputRadius" of the frame's shorter side, magnified by "inputSize". The
// result is not cropped; outside the effect's time range the frame passes unchanged and
// nothing is placed.
class VignetteEffectFilter : public PointCentredFilter
{
    Q_OBJECT
public:
    static void registerFilter();

    VignetteEffectFilter();

    QStringList inputKeys() const override;
    QVariantMap customAttributes() const override;
    Image outputImage() const override;

    // Places the vignette for the drawing size and the current time and gives the built-in's
    // values for it: intensity, falloff, radius and centre in pixels.
    QVariantMap vignetteValues() const;
};
