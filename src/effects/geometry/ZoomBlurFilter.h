#pragma once

#include "effects/geometry/PadPlacedFilter.h"

// "Zoom Blur": the built-in zoom blur centred on the pad's point of the drawing size, by
// "Amount" pixels of the frame being rendered. Its rectangle is the square of the drawing
// size's shorter side centred on that point.
class ZoomBlurFilter : public PadPlacedFilter
{
    Q_OBJECT
public:
    ZoomBlurFilter();
    Image outputImage() const override;

    // Centres a rectangle of `rectSize` on the pad's point of a background of
    // `backgroundSize`; records it as the rectangle and returns the translation.
    AffineTransform affineTransformForRectSize(const Size &rectSize, const Size &backgroundSize) const;
};
