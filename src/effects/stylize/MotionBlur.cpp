/*
 * Applies the built-in motion blur with a radius that follows the phase of the effect's repeats.
 * The inputs come from two sources, the built-in's attributes for the radius and the program's own
 * for the rest, and customAttributes() merges them for both the panel and the constructor.
 * outputImage() takes the phase from TimeRule::phase(), scales the radius by it and converts the
 * angle with builtinAngle().
 */
#include "effects/stylize/MotionBlur.h"

#include <numbers>

#include "effects/stylize/StylizeEffects.h"
#include "effects/stylize/TimeRule.h"
#include "platform/image/FilterAttributes.h"

namespace motionblur {
namespace {

const QString kBuiltin = QStringLiteral("CIMotionBlur");

// The program's own inputs; "inputRadius" comes from the built-in.
QList<FilterInput> ownInputs()
{
    FilterInput time = StylizeEffects::singleNumber("inputTime", "Time", 0, 10, 0, 10, 0);
    // The time's upper bounds are the only double-precision numbers here.
    time.maximum = 10.0, time.sliderMaximum = 10.0;
    return {StylizeEffects::singleNumber("inputRepeat", "Repeat", 1, 100, 1, 100, 1), time,
            StylizeEffects::singleNumber("inputAngle", "Angle", 0, 360, 0, 360, 0, kCIAttributeTypeAngle).identity(0.0)};
}

} // namespace
} // namespace motionblur

MotionBlur::MotionBlur() : TimeDrivenFilter(QStringLiteral("MotionBlur"), QStringLiteral("Motion Blur"))
{
    // The merged dictionary has to hold an entry for each key of inputKeys(), since the inputs are
    // declared from it.
    const QVariantMap attributes = customAttributes();
    for (const QString &key : inputKeys())
        declareInput(StylizeEffects::inputFromAttributes(key, attributes.value(key).toMap()));
}

void MotionBlur::registerFilter()
{
    StylizeEffects::registerClass(QStringLiteral("MotionBlur"), QStringLiteral("Motion Blur"),
                                  [] { return std::make_unique<MotionBlur>(); });
}

QStringList MotionBlur::inputKeys() const
{
    return {QStringLiteral("inputRepeat"), QStringLiteral("inputTime"), QStringLiteral("inputRadius"),
            QStringLiteral("inputAngle")};
}

QVariantMap MotionBlur::customAttributes() const
{
    QVariantMap attributes = StylizeEffects::builtinAttributes(motionblur::kBuiltin);
    attributes.remove(QStringLiteral("inputAngle"));
    attributes.insert(kCIAttributeFilterName, QStringLiteral("MotionBlur"));
    attributes.insert(kCIAttributeFilterDisplayName, QStringLiteral("Motion Blur"));
    // Inserted last, so that these entries win over the built-in's where the keys are the same.
    for (const FilterInput &in : motionblur::ownInputs())
        attributes.insert(in.key, in.attributes());
    return attributes;
}

double MotionBlur::builtinAngle(double degrees)
{
    // Turns degrees clockwise from vertical into radians counted from the horizontal axis: 0 gives
    // π/2, 90 gives 0 and 180 gives −π/2. The subtraction is done in single precision and the rest
    // in double.
    return double(float(degrees) - 90.0f) * std::numbers::pi / -180.0;
}

Image MotionBlur::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    const std::optional<double> p = TimeRule::phase(numberForKey(QStringLiteral("inputTime")),
                                                    numberForKey(QStringLiteral("inputRepeat")), elapsedSeconds());
    if (!p || input.isNull())
        return input;
    // Made by name and, as the built-in is used here, not reset.
    const std::unique_ptr<Filter> blur = Filter::filterWithName(motionblur::kBuiltin);
    if (!blur)
        return input;
    // A radius of 20 at phase 0.25 blurs by 5.
    blur->setValue(QStringLiteral("inputRadius"), double(float(numberForKey(QStringLiteral("inputRadius")))) * *p);
    blur->setValue(QStringLiteral("inputAngle"), builtinAngle(numberForKey(QStringLiteral("inputAngle"))));
    // The edges are extended so that the blur does not mix in transparency from outside the frame.
    blur->setValue(kCIInputImageKey, QVariant::fromValue(input.imageByClampingToExtent()));
    const Image output = blur->outputImage();
    blur->setValue(kCIInputImageKey, QVariant());
    // A built-in that gives no output leads to a null image here, whereas one that cannot be
    // created lets the input pass.
    return output.isNull() ? Image() : output.imageByCroppingToRect(input.extent());
}
