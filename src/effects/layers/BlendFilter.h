#pragma once

#include <memory>

#include "effects/layers/PictureBlendEffect.h"

class ColorKernel;

// "Blend Filter": the unfiltered frame ("inputOriginalImage") mixed into the chain's image
// by "Original frame" (0 the chain's image, 1 the unfiltered frame), then combined with the
// chain's image by the chosen compositing operation.
//
// Without a picture the mixed frame itself is the layer: scaled by "Size" and turned by
// "Angle" about the pad's point. With a picture in the well the mixed frame stays in place
// and the picture, placed like the compositing's, is the mask through which the combined
// image shows; elsewhere the complementary mix of the two frames shows. Its rectangle is
// then the whole frame.
class BlendFilter : public PictureBlendEffect
{
    Q_OBJECT
public:
    BlendFilter();
    ~BlendFilter() override;
    static void registerFilter();

    QStringList inputKeys() const override;
    QVariantMap customAttributes() const override;
    Image outputImage() const override;

    Image inputMaskImage() const { return picture(); }
    void setInputMaskImage(const Image &image) { setPicture(image); }
    void updateInputMaskImageFromImageView() override { takePictureFromWell(); }

private:
    // The two frames mixed by `amount` of the first, over the first's extent.
    Image mixed(const Image &first, const Image &second, double amount) const;

    std::shared_ptr<const ColorKernel> m_mixKernel;
};
