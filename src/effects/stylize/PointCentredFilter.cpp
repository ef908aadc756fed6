/*
 * Supplies what effects placed around a movable point have in common: the animation inputs, the
 * placing transform, and helpers that turn a list of inputs into keys and attribute dictionaries.
 * Giving the same list to both helpers keeps the listed keys and the described ones in agreement.
 * Placing reads the filter's current inputs at each call and leaves the motion to the live
 * animation object.
 */
#include "effects/stylize/PointCentredFilter.h"

#include "effects/stylize/StylizeEffects.h"
#include "platform/image/FilterAttributes.h"

QList<FilterInput> PointCentredFilter::animationInputs()
{
    using StylizeEffects::singleNumber;
    // Speed's identity is written as double(0.1f), about 0.1000000015, to equal the default that
    // singleNumber rounds; a plain 0.1 would differ from it.
    return {
        singleNumber("inputCircleStart", "Circle Start Point", 0, 360, 0, 360, 0, kCIAttributeTypeAngle).identity(0.0),
        singleNumber("inputCircleRadius", "Circle Radius", 0, 0.5, 0, 0.5, 0.25).identity(0.25),
        singleNumber("inputLiveAnimationDuration", "Live duration", 0, 1000, 0, 1000, 5).identity(5.0),
        singleNumber("inputAcceleration", "Acceleration", 0, 1, 0, 1, 0).identity(0.0),
        singleNumber("inputSpeed", "Speed", 0, 1, 0, 1, 0.1).identity(double(0.1f)),
        singleNumber("inputRepeat", "Repeat", 0, 1000, 0, 1000, 1)
            .identity(1.0)
            .with(QLatin1String(kParameterGroup), QStringLiteral("Animation")),
    };
}

FilterInput PointCentredFilter::selectedAnimationInput()
{
    FilterInput in;
    in.key = QStringLiteral("inputSelectedLiveAnimation");
    in.className = QLatin1String(kClassNumber);
    return in;
}

AffineTransform PointCentredFilter::affineTransformForRectSize(const Size &rectSize, const Size &backgroundSize,
                                                               double previewScaling) const
{
    // "inputSize" as the effect stores it, a single-precision number.
    const double scale = double(float(numberForKey(QStringLiteral("inputSize")))) * previewScaling;
    // The two magnifications multiply: an "inputSize" of 2 at a preview scaling of 0.5 gives a
    // scale of 1.
    return live().affineTransformForRectSize(rectSize, backgroundSize, LiveAnimation::inputsOf(*this), scale);
}

QStringList PointCentredFilter::keysOf(const QList<FilterInput> &inputs)
{
    QStringList keys;
    for (const FilterInput &in : inputs)
        keys.append(in.key);
    return keys;
}

QVariantMap PointCentredFilter::attributesOf(const QList<FilterInput> &inputs, const QString &name,
                                             const QString &displayName)
{
    QVariantMap attributes;
    for (const FilterInput &in : inputs)
        attributes.insert(in.key, in.attributes());
    // Inserted last, so the filter's names win over an input with the same key.
    attributes.insert(kCIAttributeFilterName, name);
    attributes.insert(kCIAttributeFilterDisplayName, displayName);
    return attributes;
}
