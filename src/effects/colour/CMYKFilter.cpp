/*
 * Applies four ink levels to a picture in a single kernel call. The picture comes back unchanged
 * when there is no kernel or when the kernel gives no result.
 */
#include "effects/colour/CMYKFilter.h"

#include "platform/image/FilterAttributes.h"

CMYKFilter::CMYKFilter()
    : KernelAdjusterFilter(QStringLiteral("CMYKFilter"), QStringLiteral("CMYKKernel"),
                           {{"inputCyan", "Cyan Level", -1, 1, 0},
                            {"inputMagenta", "Magenta Level", -1, 1, 0},
                            {"inputYellow", "Yellow Level", -1, 1, 0},
                            {"inputBlack", "Black Level", -1, 1, 0}},
                           {"inputBlack", "inputYellow", "inputMagenta", "inputCyan"})
{
}

void CMYKFilter::registerFilter()
{
    registerAdjuster(QStringLiteral("CMYKFilter"), QStringLiteral("CMYK Adjust"), [] { return std::make_unique<CMYKFilter>(); });
}

Image CMYKFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    if (input.isNull() || !kernel())
        return input;
    // The kernel takes its arguments by position, so this order has to stay; it is the reverse of
    // the key list in the constructor.
    const Image out = kernel()->applyWithExtent(
        input.extent(), {input, number("inputCyan"), number("inputMagenta"), number("inputYellow"), number("inputBlack")});
    return out.isNull() ? input : out;
}
