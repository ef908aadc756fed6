/*
 * Draws a vignette by placing a square on the frame and turning that square into the radius and
 * centre of the built-in vignette. One list of inputs feeds the declaration, the key list and the
 * dictionary. At render time outputImage() checks the time range first, then has vignetteValues()
 * do the placing and runs the built-in on the input image.
 */
#include "effects/stylize/VignetteEffectFilter.h"

#include <algorithm>

#include "effects/stylize/StylizeEffects.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

namespace vignetteeffect {
namespace {

QList<FilterInput> ownInputs()
{
    using StylizeEffects::singleNumber;
    return {
        singleNumber("inputIntensity", "Intensity", -1, 1, -1, 1, 0.5).identity(0.5),
        singleNumber("inputFalloff", "Falloff", 0, 1, 0, 1, 0.5).identity(0.5),
        singleNumber("inputRadius", "Radius", 0.1, 0.5, 0.1, 0.5, 0.25).identity(0.25),
        singleNumber("inputSize", "Size", 0.1, 2, 0.1, 2, 1).identity(1.0),
    };
}

QList<FilterInput> listedInputs() { return PointCentredFilter::animationInputs() + ownInputs(); }

} // namespace
} // namespace vignetteeffect

void VignetteEffectFilter::registerFilter()
{
    StylizeEffects::registerClass(QStringLiteral("VignetteEffectFilter"), QStringLiteral("Vignette Effect"),
                                  [] { return std::make_unique<VignetteEffectFilter>(); });
}

VignetteEffectFilter::VignetteEffectFilter()
{
    setName(QStringLiteral("VignetteEffectFilter"));
    declareInput(FilterInput::image(kCIInputImageKey));
    declareInputs(vignetteeffect::listedInputs());
    // Declared, so it can be stored and read, but absent from listedInputs(), so the panel neither
    // lists nor describes it.
    declareInput(selectedAnimationInput());
}

QStringList VignetteEffectFilter::inputKeys() const
{
    return keysOf(vignetteeffect::listedInputs());
}

QVariantMap VignetteEffectFilter::customAttributes() const
{
    return attributesOf(vignetteeffect::listedInputs(), QStringLiteral("VignetteEffectFilter"),
                        QStringLiteral("Vignette Effect"));
}

QVariantMap VignetteEffectFilter::vignetteValues() const
{
    const Size frame = drawingSize();
    const double side = double(float(numberForKey(QStringLiteral("inputRadius")))) * std::min(frame.width, frame.height);
    // Must come before imageRect() is read: this call places the square, and its returned
    // transform is not needed here. For a 1920 by 1080 frame and a radius of 0.25 the side is 270,
    // which gives a vignette radius of 135 when nothing scales the square.
    affineTransformForRectSize(Size{side, side}, frame);
    const Rect r = imageRect();
    return {
        {QStringLiteral("inputIntensity"), double(float(numberForKey(QStringLiteral("inputIntensity"))))},
        {QStringLiteral("inputFalloff"), double(float(numberForKey(QStringLiteral("inputFalloff"))))},
        {QStringLiteral("inputRadius"), std::min(r.width, r.height) / 2},
        {QStringLiteral("inputCenter"), QVariant::fromValue(Vector{r.x + r.width / 2, r.y + r.height / 2})},
    };
}

Image VignetteEffectFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    if (!isInTimeRange())
        return input;
    // Made afresh, reset to its defaults, given the placed values and let go: no frame held.
    const Image out = StylizeEffects::run(QStringLiteral("CIVignetteEffect"), vignetteValues(), input);
    // A null result, as when the built-in is unknown, leaves the frame as it was.
    return out.isNull() ? input : out;
}
