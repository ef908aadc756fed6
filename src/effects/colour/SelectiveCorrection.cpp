/*
 * Corrects the whole frame first, then blends the corrected copy into the input through a smoothed
 * mask of the chosen colour range.
 */
#include "effects/colour/SelectiveCorrection.h"

#include "platform/image/FilterAttributes.h"

SelectiveCorrection::SelectiveCorrection()
    : ColourRangeFilter(QStringLiteral("SelectiveCorrection"),
                        {number("inputSaturation", "Saturation", 0, 2, 1), number("inputLuminosity", "Lightness", 0.1, 2, 1),
                         number("inputContrast", "Contrast", 0.5, 2, 1)},
                        {"inputContrast", "inputLuminosity", "inputSaturation", "inputBlur", "inputOpacity",
                         "inputTolerance", "inputSourceColor"})
{
    // Looked up once here; outputImage checks it for null before use.
    m_hslKernel = KernelRegistry::colorKernelWithName(QStringLiteral("hsl"));
}

void SelectiveCorrection::registerFilter()
{
    registerRange(QStringLiteral("SelectiveCorrection"), QStringLiteral("Selective Correction"),
                  [] { return std::make_unique<SelectiveCorrection>(); });
}

Image SelectiveCorrection::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    if (input.isNull() || !m_hslKernel)
        return input;
    const Image mask = selectionMask(input);
    // With no mask the frame goes back unchanged, instead of being corrected everywhere.
    if (mask.isNull())
        return input;
    const Image softened = smoothed(mask, input);
    // The kernel runs over the full extent and knows nothing of the range; only the blend below
    // confines its result.
    const Image corrected = m_hslKernel->applyWithExtent(
        input.extent(), {input, value("inputSaturation"), value("inputLuminosity"), value("inputContrast")});
    return blend(input, corrected, softened);
}
