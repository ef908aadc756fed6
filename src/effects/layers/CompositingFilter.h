#pragma once

#include "effects/layers/PictureBlendEffect.h"

// "Compositing Filter": the picture of the panel's image well laid over the frame at the
// pad's point, at "Size" times the preview's scaling, turned by "Angle" (clockwise), faded
// by "Opacity" and combined with the chain's image by the chosen compositing operation. The
// rectangle it covers is the placed picture's, cut to the frame.
//
// Without a picture, at index 0, past the last operation or when the operation cannot be
// made, the frame passes unchanged.
class CompositingFilter : public PictureBlendEffect
{
    Q_OBJECT
public:
    CompositingFilter();
    static void registerFilter();

    QStringList inputKeys() const override;
    QVariantMap customAttributes() const override;
    Image outputImage() const override;

    Image inputBlendImage() const { return picture(); }
    void setInputBlendImage(const Image &image) { setPicture(image); }
    void updateInputBlendImageFromImageView() override { takePictureFromWell(); }
};
