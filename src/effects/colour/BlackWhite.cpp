/*
 * Turns a picture grey by running the HSV filter at zero saturation, then feeds the result through
 * optional exposure and gamma steps. Each later step is skipped at its neutral value, and one that
 * gives nothing leaves the last good image in place.
 */
#include "effects/colour/BlackWhite.h"

#include "platform/image/AffineTransform.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

#include <cmath>

BlackWhite::BlackWhite()
    : BuiltinWrapperFilter(QStringLiteral("BlackWhite"),
                           {number("inputContrast", "Contrast", 0.5, 2, 1), number("inputValue", "Value", 0.1, 2, 1),
                            number("inputExposure", "Exposure", -10, 10, 0), number("inputGamma", "Gamma", 0, 1.9, 1)},
                           {"inputGamma", "inputExposure", "inputValue", "inputContrast"})
{
}

void BlackWhite::registerFilter()
{
    registerWrapper(QStringLiteral("BlackWhite"), QStringLiteral("Black & White"), [] { return std::make_unique<BlackWhite>(); });
}

Image BlackWhite::outputImage() const
{
    const Image in = input();
    Image m = run(QStringLiteral("HSVFilter"),
                  {{"inputHue", 0.0}, {"inputSaturation", 0.0}, {"inputContrast", value("inputContrast")},
                   {"inputValue", value("inputValue")}},
                  in);
    // The later steps need the grey image, so without it the input comes back as it was, which may
    // itself be null.
    if (m.isNull())
        return in;
    if (value("inputExposure") != 0) {
        const Image exposed = run(QStringLiteral("CIExposureAdjust"), {{"inputEV", value("inputExposure")}}, m);
        if (!exposed.isNull())
            m = exposed;
    }
    // Compared as float, so a value that is only a rounding error away from 1, such as
    // 0.99999999999, still counts as neutral.
    if (float(value("inputGamma")) == 1.0f)
        return m;
    const Image out = run(QStringLiteral("GammaAdjustFilter"), {{"inputPower", value("inputGamma")}}, m);
    return out.isNull() ? m : out;
}
