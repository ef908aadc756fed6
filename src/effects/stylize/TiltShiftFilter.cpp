#include "effects/stylize/TiltShiftFilter.h"

#include <algorithm>

#include "effects/stylize/StylizeEffects.h"
#include "platform/image/AffineTransform.h"
#include "platform/image/Color.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/ImageNeighbourhood.h"
#include "platform/image/Vector.h"

namespace tiltshift {
namespace {

// A hard step's width: small enough to be a step at any frame height, large enough for a
// single-precision position to tell its two ends apart.
constexpr double kStepWidth = 1.0 / 1024;

QVariant green(double alpha) { return QVariant::fromValue(Color(0, 1, 0, alpha)); }

// Full weight at `full`, none at `sharp`, linear between; a step at `sharp` when the two
// coincide, full beyond it (on the side away from `towards`).
Image ramp(Filter &gradient, double full, double sharp, double towards)
{
    if (full == sharp)
        full = sharp + (towards > sharp ? -kStepWidth : kStepWidth);
    gradient.setValue(QStringLiteral("inputPoint0"), QVariant::fromValue(Vector{0, full}));
    gradient.setValue(QStringLiteral("inputPoint1"), QVariant::fromValue(Vector{0, sharp}));
    return gradient.outputImage();
}

} // namespace
} // namespace tiltshift

TiltShiftFilter::TiltShiftFilter() : StylizeFilter(QStringLiteral("TiltShiftFilter"), QStringLiteral("Tilt-Shift"))
{
    using StylizeEffects::number;
    declareInputs({
        number("inputBottomRadius", "Bottom Radius", 0, 0.5, 0.05, 0.5, 0.25).identity(0.25),
        number("inputTransitionRadius", "Transition Radius", 0.25, 0.75, 0.25, 0.75, 0.5).identity(0.5),
        number("inputTopRadius", "Top Radius", 0.5, 1.0, 0.5, 1.0, 0.75).identity(0.75),
        number("inputBlur", "Blur", 2, 15, 2, 15, 10).identity(10.0),
    });
}

TiltShiftFilter::~TiltShiftFilter() = default;

void TiltShiftFilter::registerFilter()
{
    StylizeEffects::registerClass(QStringLiteral("TiltShiftFilter"), QStringLiteral("Tilt-Shift"),
                                  [] { return std::make_unique<TiltShiftFilter>(); });
}

Image TiltShiftFilter::mask(double height) const
{
    const std::unique_ptr<Filter> gradient = Filter::filterWithName(QStringLiteral("CILinearGradient"));
    if (!gradient)
        return {};
    gradient->setDefaults();
    gradient->setValue(QStringLiteral("inputColor0"), tiltshift::green(1));
    gradient->setValue(QStringLiteral("inputColor1"), tiltshift::green(0));
    const double b = numberForKey(QStringLiteral("inputBottomRadius"));
    const double t = numberForKey(QStringLiteral("inputTransitionRadius"));
    const double T = numberForKey(QStringLiteral("inputTopRadius"));
    // The lower line never above, the upper never below, the transition line.
    const double line = t * height;
    const Image lower = tiltshift::ramp(*gradient, std::min(b, t) * height, line, height);
    const Image upper = tiltshift::ramp(*gradient, std::max(T, t) * height, line, 0);
    return StylizeEffects::composite(QStringLiteral("CIAdditionCompositing"), lower, upper);
}

Image TiltShiftFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    if (input.isNull())
        return {};
    const Image extended = StylizeEffects::run(
        QStringLiteral("CIAffineClamp"),
        {{QStringLiteral("inputTransform"), QVariant::fromValue(AffineTransform::identity())}}, input, false);
    // The mask is one value along each row, so the blend can take place in the blur's own
    // pass, row by row, from the rows the blur reads anyway: the same pixels as the blend of
    // the two pictures below, at about the cost of the blur alone.
    const Image mixed = imageByBlendingGaussianBlurByRows(extended.node(), numberForKey(QStringLiteral("inputBlur")),
                                                          mask(input.extent().height).node(), 1);
    if (!mixed.isNull())
        return mixed.imageByCroppingToRect(input.extent());
    const Image soft = StylizeEffects::run(
        QStringLiteral("CIGaussianBlur"), {{QStringLiteral("inputRadius"), valueForKey(QStringLiteral("inputBlur"))}},
        extended);
    const std::unique_ptr<Filter> blend = Filter::filterWithName(QStringLiteral("CIBlendWithMask"));
    if (!blend)
        return {};
    blend->setDefaults();
    blend->setValue(kCIInputImageKey, QVariant::fromValue(soft));
    blend->setValue(kCIInputBackgroundImageKey, QVariant::fromValue(extended));
    blend->setValue(kCIInputMaskImageKey, QVariant::fromValue(mask(input.extent().height)));
    const Image blended = blend->outputImage();
    blend->setValue(kCIInputImageKey, QVariant());
    blend->setValue(kCIInputBackgroundImageKey, QVariant());
    blend->setValue(kCIInputMaskImageKey, QVariant());
    return blended.imageByCroppingToRect(input.extent());
}

void TiltShiftFilter::updateTiltShiftLayerWithView(QWidget *view, const Size &frameSize, bool applyValues)
{
    if (!m_guide || !m_guide->fitsView(view))
        m_guide = TiltShiftGuide::make(view); // the old guide, if any, leaves the view
    if (!m_guide)
        return;
    m_guide->setDrawingSize(frameSize);
    if (applyValues) {
        m_guide->setRadii(double(float(numberForKey(QStringLiteral("inputBottomRadius")))),
                          double(float(numberForKey(QStringLiteral("inputTransitionRadius")))),
                          double(float(numberForKey(QStringLiteral("inputTopRadius")))));
    }
}

QWidget *TiltShiftFilter::tiltShiftLayer() const
{
    return m_guide ? m_guide->widget() : nullptr;
}
