/*
 * Scales red, green and blue separately by running CIColorMatrix with a diagonal matrix built from
 * three sliders.
 */
#include "effects/colour/RGBFilter.h"

#include "platform/image/AffineTransform.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

#include <cmath>

RGBFilter::RGBFilter()
    : BuiltinWrapperFilter(QStringLiteral("RGBFilter"),
                           {number("inputRed", "Red", 0, 2, 1), number("inputGreen", "Green", 0, 2, 1), number("inputBlue", "Blue", 0, 2, 1)},
                           {"inputBlue", "inputGreen", "inputRed"})
{
}

void RGBFilter::registerFilter()
{
    registerWrapper(QStringLiteral("RGBFilter"), QStringLiteral("RGB Adjust"), [] { return std::make_unique<RGBFilter>(); });
}

Image RGBFilter::outputImage() const
{
    // Each output channel is the dot product of its vector with the input pixel, so at inputRed
    // 1.5 a red of 0.4 becomes 0.6. The alpha vector (0, 0, 0, 1) and the zero bias keep opacity
    // as it was.
    const Image out = run(QStringLiteral("CIColorMatrix"),
                          {{"inputRVector", QVariant::fromValue(Vector{value("inputRed"), 0, 0, 0})},
                           {"inputGVector", QVariant::fromValue(Vector{0, value("inputGreen"), 0, 0})},
                           {"inputBVector", QVariant::fromValue(Vector{0, 0, value("inputBlue"), 0})},
                           {"inputBiasVector", QVariant::fromValue(Vector{0, 0, 0, 0})},
                           {"inputAVector", QVariant::fromValue(Vector{0, 0, 0, 1})}},
                          input());
    // A null result gives way to the input, so the frame passes on unchanged.
    return out.isNull() ? input() : out;
}
