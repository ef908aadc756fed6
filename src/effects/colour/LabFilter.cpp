/*
 * Scales a frame's saturation and lightness through the "lab" kernel, returning the input when the
 * frame, the kernel or the result is missing.
 */
#include "effects/colour/LabFilter.h"

#include "platform/image/FilterAttributes.h"

LabFilter::LabFilter()
    : KernelAdjusterFilter(QStringLiteral("LabFilter"), QStringLiteral("lab"),
                           {{"inputSaturation", "Saturation", 0, 2, 1}, {"inputLuminosity", "Lightness", 0.1, 2, 1}},
                           {"inputLuminosity", "inputSaturation"})
{
}

void LabFilter::registerFilter()
{
    registerAdjuster(QStringLiteral("LabFilter"), QStringLiteral("Saturation & Lightness"),
                     [] { return std::make_unique<LabFilter>(); });
}

Image LabFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    if (input.isNull() || !kernel())
        return input;
    // Saturation goes before lightness here, the reverse of the panel order given to the
    // constructor; swapping them would exchange the two controls.
    const Image out =
        kernel()->applyWithExtent(input.extent(), {input, number("inputSaturation"), number("inputLuminosity")});
    return out.isNull() ? input : out;
}
