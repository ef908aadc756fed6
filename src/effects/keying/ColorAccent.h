#pragma once

#include "platform/image/Filter.h"

// "Color Accent": the colours within a hue, saturation and value range kept, every other
// colour turned to its grey (0.299R + 0.587G + 0.114B), alpha 1, through one colour cube.
// A dimension that is 0 or less or an angle width of exactly 0 returns the frame itself.
// The output is not cropped.
class ColorAccent : public Filter
{
    Q_OBJECT
public:
    ColorAccent();

    QVariantMap customAttributes() const override;
    QStringList inputKeys() const override;
    Image outputImage() const override;
};
