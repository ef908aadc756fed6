/*
 * Recolours the whole frame towards the target colour, then lets the result show only where the
 * source colour's mask selects it. The base class supplies the mask, the blur and the blend, while
 * this class adds the percentages, the target colour and the recolouring kernel.
 */
#include "effects/colour/HSLSwap.h"

#include "platform/image/FilterAttributes.h"

HSLSwap::HSLSwap()
    : ColourRangeFilter(QStringLiteral("HSLSwap"),
                        {percent("inputHuePercent", "Hue (%)"), percent("inputSaturationPercent", "Saturation (%)"),
                         percent("inputLightnessPercent", "Lightness (%)"),
                         FilterInput::color(QStringLiteral("inputTargetColor"), QVariant::fromValue(Color(0, 0, 0, 1)),
                                            kCIAttributeTypeOpaqueColor)
                             .display(QStringLiteral("Target Color"))},
                        {"inputLightnessPercent", "inputSaturationPercent", "inputHuePercent", "inputBlur",
                         "inputOpacity", "inputTolerance", "inputTargetColor", "inputSourceColor"})
{
    // The base constructor has already registered the kernels, so this lookup can find its name.
    m_hslKernel = KernelRegistry::colorKernelWithName(QStringLiteral("hslswap"));
}

void HSLSwap::registerFilter()
{
    registerRange(QStringLiteral("HSLSwap"), QStringLiteral("HSL Swap"), [] { return std::make_unique<HSLSwap>(); });
}

Image HSLSwap::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    const float h = float(value("inputHuePercent")), s = float(value("inputSaturationPercent")),
                l = float(value("inputLightnessPercent"));
    if ((h == 0 && s == 0 && l == 0) || input.isNull() || !m_hslKernel)
        return input;
    const Color target = colour("inputTargetColor");
    // The kernel takes fractions, so a slider at 25 is passed as 0.25. The target's alpha is left
    // out.
    const Image recoloured =
        m_hslKernel->applyWithExtent(input.extent(), {input, h / 100, s / 100, l / 100, target.r, target.g, target.b});
    // Taken from the unchanged input, since recolouring would shift the very colours the mask
    // looks for.
    const Image mask = selectionMask(input);
    if (recoloured.isNull() || mask.isNull())
        return input;
    return blend(input, smoothed(recoloured, input), mask);
}
