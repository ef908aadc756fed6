#include "effects/colour/ToneCurveFilter.h"

#include "platform/image/FilterAttributes.h"

ToneCurveFilter::ToneCurveFilter() : ToneCurveEffect(QStringLiteral("ToneCurveFilter")) {}

std::unique_ptr<ToneCurveFilter> ToneCurveFilter::filterWithName(const QString &)
{
    auto filter = std::make_unique<ToneCurveFilter>();
    filter->makeToneCurveView();
    return filter;
}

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
