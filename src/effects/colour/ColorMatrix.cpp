/*
 * Mixes a picture's colour channels by a matrix whose rows and bias are entered as colours. The
 * rows have a w of 0 and the alpha row is fixed, so alpha doesn't feed the colours and passes
 * through unchanged.
 */
#include "effects/colour/ColorMatrix.h"

#include "platform/image/AffineTransform.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

#include <cmath>

// The defaults form the identity matrix with no bias. Setting the red row to (0, 1, 0) would make
// the output's red equal to the input's green.
ColorMatrix::ColorMatrix()
    : BuiltinWrapperFilter(QStringLiteral("ColorMatrix"),
                           {colour("inputRColor", "Red Component", 1, 0, 0), colour("inputGColor", "Green Component", 0, 1, 0),
                            colour("inputBColor", "Blue Component", 0, 0, 1), colour("inputBiasColor", "Bias", 0, 0, 0)},
                           {"inputBiasColor", "inputBColor", "inputGColor", "inputRColor"})
{
}

void ColorMatrix::registerFilter()
{
    registerWrapper(QStringLiteral("ColorMatrix"), QStringLiteral("Color Matrix"), [] { return std::make_unique<ColorMatrix>(); });
}

Image ColorMatrix::outputImage() const
{
    const Image in = input();
    const Image out = run(QStringLiteral("CIColorMatrix"),
                          {{"inputRVector", row("inputRColor", 0)}, {"inputGVector", row("inputGColor", 0)},
                           {"inputBVector", row("inputBColor", 0)}, {"inputAVector", QVariant::fromValue(Vector{0, 0, 0, 1})},
                           {"inputBiasVector", row("inputBiasColor", 0)}},
                          in);
    // The crop holds the result to the input's extent, whatever extent the matrix filter reports.
    return out.isNull() ? in : out.imageByCroppingToRect(in.extent());
}
