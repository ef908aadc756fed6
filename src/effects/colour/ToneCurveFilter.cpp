/*
 * Runs the frame through a CIToneCurve carrying the effect's points, or returns it as it is when
 * the curve cannot be made.
 */
#include "effects/colour/ToneCurveFilter.h"

#include "platform/image/FilterAttributes.h"

ToneCurveFilter::ToneCurveFilter() : ToneCurveEffect(QStringLiteral("ToneCurveFilter")) {}

Image ToneCurveFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    auto curve = makeToneCurve();
    if (input.isNull() || !curve)
        return input;
    curve->setValue(kCIInputImageKey, QVariant::fromValue(input));
    const Image out = curve->outputImage();
    curve->setValue(kCIInputImageKey, QVariant());
    return out;
}
