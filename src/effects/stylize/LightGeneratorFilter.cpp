/*
 * Draws a built-in light generator over the input image, with one class serving all members of a
 * table. The constructor declares its inputs from customAttributes(), which merges the generator's
 * own dictionary with the program's inputs. At render time outputImage() creates the generator by
 * name, and generatorValues() places the light through the live animation and then reads the
 * resulting rectangle back as a centre and a radius. That order matters, because the rectangle is
 * what carries the placement. Where no light can be drawn, the input is returned.
 */
#include "effects/stylize/LightGeneratorFilter.h"

#include <algorithm>

#include "effects/stylize/StylizeEffects.h"
#include "platform/foundation/SinglePrecision.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

namespace lightgenerator {
namespace {

using StylizeEffects::number;

const QString kCenter = QStringLiteral("inputCenter");
const QString kRadius = QStringLiteral("inputRadius");
const QString kTime = QStringLiteral("inputTime");
const QString kCrossAngle = QStringLiteral("inputCrossAngle");

// The program's own inputs of every member, first in the panel: the live animation, then
// the light's size.
QList<FilterInput> animationInputs()
{
    return {
        number("inputCircleStart", "Circle Start Point", 0, 360, 0, 360, 0, kCIAttributeTypeAngle).identity(0.0),
        number("inputCircleRadius", "Circle Radius", 0, 0.5, 0, 0.5, 0.25).identity(0.25),
        number("inputLiveAnimationDuration", "Live duration", 0, 1000, 0, 1000, 5).identity(5.0),
        number("inputAcceleration", "Acceleration", 0, 1, 0, 1, 0).identity(0.0),
        number("inputSpeed", "Speed", 0, 1, 0, 1, 0.1).identity(0.1),
        number("inputRepeat", "Repeat", 0, 1000, 0, 1000, 1).identity(1.0).with(QLatin1String(kParameterGroup),
                                                                                  QStringLiteral("Animation")),
    };
}

FilterInput radiusInput()
{
    // The 0.1 is a single-precision value.
    return number("inputRadius", "Radius", roundedToSingle(0.1), 0.5, roundedToSingle(0.1), 0.5, 0.25).identity(0.25);
}

// The motion index: stored and read like an input, but neither listed nor described.
FilterInput selectedAnimation()
{
    FilterInput in;
    in.key = QStringLiteral("inputSelectedLiveAnimation");
    in.className = QLatin1String(kClassNumber);
    return in;
}

} // namespace
} // namespace lightgenerator

const QList<LightGeneratorFilter::Member> &LightGeneratorFilter::members()
{
    // radiusKey names the generator input that takes the radius in pixels. For star shine it is
    // inputRadius itself, the key under which the panel offers the fraction; the other two have a
    // separate key.
    static const QList<Member> table{
        {Kind::Sunbeams, "Sunbeams", "Sunbeams", "CISunbeamsGenerator", "inputSunRadius",
         {"inputTime", "inputStriationContrast", "inputStriationStrength", "inputMaxStriationRadius", "inputRadius",
          "inputColor"}},
        {Kind::LenticularHalo, "LenticularHalo", "Lens Flare", "CILenticularHaloGenerator", "inputHaloRadius",
         {"inputTime", "inputStriationContrast", "inputStriationStrength", "inputHaloOverlap", "inputHaloWidth",
          "inputRadius", "inputColor"}},
        {Kind::StarShine, "StarShine", "Star Shine", "CIStarShineGenerator", "inputRadius",
         {"inputEpsilon", "inputCrossWidth", "inputCrossOpacity", "inputCrossAngle", "inputCrossScale", "inputRadius",
          "inputColor"}},
    };
    return table;
}

void LightGeneratorFilter::registerGenerators()
{
    // The member is captured by value, as the factory is called after this loop has ended.
    for (const Member &m : members())
        StylizeEffects::registerClass(QString::fromLatin1(m.className), QString::fromLatin1(m.displayName),
                                      [m] { return std::make_unique<LightGeneratorFilter>(m); });
}

LightGeneratorFilter::LightGeneratorFilter(const Member &member) : m_member(member)
{
    setName(QString::fromLatin1(member.className));
    // Each listed key gets its description from this dictionary, so a key added to inputKeys()
    // needs an entry in customAttributes() too. Both methods read m_member, which is already set
    // here.
    const QVariantMap attributes = customAttributes();
    declareInput(FilterInput::image(kCIInputImageKey));
    for (const QString &key : inputKeys())
        declareInput(StylizeEffects::inputFromAttributes(key, attributes.value(key).toMap()));
    declareInput(lightgenerator::selectedAnimation());
}

QStringList LightGeneratorFilter::inputKeys() const
{
    QStringList keys;
    for (const FilterInput &in : lightgenerator::animationInputs())
        keys.append(in.key);
    // The order is that of the panel: the animation's keys, then the member's own.
    return keys + m_member.generatorKeys;
}

QVariantMap LightGeneratorFilter::customAttributes() const
{
    // The generator's dictionary without its centre, with the program's inputs over it.
    QVariantMap attributes = StylizeEffects::builtinAttributes(QString::fromLatin1(m_member.generator));
    // The centre is not for the user to set: generatorValues() computes it from the placement.
    attributes.remove(lightgenerator::kCenter);
    QList<FilterInput> own = lightgenerator::animationInputs();
    own.append(lightgenerator::radiusInput());
    // An entry here replaces the generator's of the same key, so star shine's inputRadius is
    // described as a fraction of 0.1 to 0.5 instead of a length in pixels.
    for (const FilterInput &in : std::as_const(own))
        attributes.insert(in.key, in.attributes());
    attributes.insert(kCIAttributeFilterName, QString::fromLatin1(m_member.className));
    attributes.insert(kCIAttributeFilterDisplayName, QString::fromLatin1(m_member.displayName));
    return attributes;
}

AffineTransform LightGeneratorFilter::affineTransformForRectSize(const Size &rectSize, const Size &backgroundSize)
{
    // Makes the same call as generatorValues(), but hands the transform to the caller.
    return live().affineTransformForRectSize(rectSize, backgroundSize, LiveAnimation::inputsOf(*this));
}

QVariantMap LightGeneratorFilter::generatorValues() const
{
    const Size frame = drawingSize();
    // The light is placed as a square: in a 1920 × 1080 frame a radius of 0.25 gives a side of
    // 270.
    const double side = std::min(frame.width, frame.height) * double(float(numberForKey(lightgenerator::kRadius)));
    // The returned transform is not needed; the call is made for the rectangle it leaves in
    // imageRect(), so it must stay ahead of the reads below.
    live().affineTransformForRectSize(Size{side, side}, frame, LiveAnimation::inputsOf(*this));

    QVariantMap values;
    for (const QString &key : m_member.generatorKeys) {
        // These two never go to the generator as they are: the radius is a fraction and the time a
        // factor, and both are converted below.
        if (key == lightgenerator::kRadius || key == lightgenerator::kTime)
            continue;
        values.insert(key, valueForKey(key));
    }
    // Overwrites the angle copied by the loop, so 30 reaches the generator as −30. For the other
    // members, 4 seconds at an inputTime of 0.5 give 4 × 0.5 × 0.5 = 1.
    if (m_member.kind == Kind::StarShine)
        values.insert(lightgenerator::kCrossAngle, double(-float(numberForKey(lightgenerator::kCrossAngle))));
    else
        values.insert(lightgenerator::kTime, currentTime().seconds()
                                                 * double(float(numberForKey(lightgenerator::kTime))) * 0.5);
    const Rect r = imageRect();
    // Half the shorter side: a rectangle 270 square gives a radius of 135.
    values.insert(QString::fromLatin1(m_member.radiusKey), std::min(r.width, r.height) * 0.5);
    values.insert(lightgenerator::kCenter, QVariant::fromValue(Vector{r.x + r.width * 0.5, r.y + r.height * 0.5}));
    return values;
}

Image LightGeneratorFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    // This test and the next come before generatorValues(), so a frame that passes does not move
    // the light or the pad.
    if (!isInTimeRange())
        return input;
    const std::unique_ptr<Filter> generator = Filter::filterWithName(QString::fromLatin1(m_member.generator));
    if (!generator)
        return input;
    // The defaults go in first, so that they fill the inputs the values below do not name and do
    // not wipe those they do.
    generator->setDefaults();
    const QVariantMap values = generatorValues();
    for (auto it = values.begin(); it != values.end(); ++it)
        generator->setValue(it.key(), it.value());
    // Without an input the crop is to an empty rectangle, as there is no frame to light.
    const Image light = generator->outputImage().imageByCroppingToRect(input.isNull() ? Rect() : input.extent());
    if (light.isNull())
        return input;
    const Image result = StylizeEffects::over(light, input);
    return result.isNull() ? input : result;
}
