/*
 * Turns the rows of a constant table into registered filters, each of which drives one built-in
 * filter. Registration captures a row by value, and construction takes the built-in's attribute
 * dictionary, edits the centre and the angle, and declares inputs from the result. A render
 * creates a fresh built-in, gives it the centre, the declared values and the edge-extended frame,
 * then crops to the original extent. The row's angle rule decides both what the panel offers and
 * how the value is converted, so those two uses have to stay in step.
 */
#include "effects/stylize/PlatformWrapperFilter.h"

#include <numbers>

#include "effects/stylize/StylizeEffects.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

namespace platformwrapper {
namespace {

const QString kCenter = QStringLiteral("inputCenter");
const QString kAngle = QStringLiteral("inputAngle");

// The angle the wrappers offer instead of the built-in's radians.
FilterInput ownAngle()
{
    // Default and identity are both 0, but 0 is not always "no turn" for the built-in: under
    // HalfTurnBack it arrives as −π.
    return StylizeEffects::number("inputAngle", "Angle", 0, 360, 0, 360, 0, kCIAttributeTypeAngle).identity(0);
}

} // namespace
} // namespace platformwrapper

const QList<PlatformWrapperFilter::Member> &PlatformWrapperFilter::members()
{
    using R = AngleRule;
    // Values follow the order of Member's fields. A row with an angle rule must also list
    // "inputAngle", because only listed keys are declared and passed on at render time.
    static const QList<Member> table{
        {"PointillizeFilter", "Pointillize", "Pointillize ", "CIPointillize", {"inputRadius"}, true, R::None},
        {"Kaleidoscope", "Kaleidoscope", "Kaleidoscope", "CIKaleidoscope", {"inputCount", "inputAngle"}, true,
         R::Clockwise},
        {"GloomFilter", "Gloom", "Gloom", "CIGloom", {"inputRadius", "inputIntensity"}, false, R::None},
        {"BloomFilter", "Bloom", "Bloom", "CIBloom", {"inputRadius", "inputIntensity"}, false, R::None},
        {"CrystallizeFilter", "Crystallize", "Crystallize", "CICrystallize", {"inputRadius"}, true, R::None},
        {"OpTile", "Op Tile", "Op Tile", "CIOpTile", {"inputWidth", "inputScale", "inputAngle"}, true,
         R::HalfTurnBack},
        {"DotScreenFilter", "Dot Screen", "Dot Screen", "CIDotScreen", {"inputSharpness", "inputWidth", "inputAngle"},
         true, R::Clockwise},
        {"GaussianBlurFilter", "Gaussian Blur", "Gaussian Blur", "CIGaussianBlur", {"inputRadius"}, false, R::None},
        {"PixellateFilter", "Pixellate", "Pixellate", "CIPixellate", {"inputScale"}, true, R::None},
    };
    return table;
}

void PlatformWrapperFilter::registerWrappers()
{
    // The capture copies the row, so a constructor called later does not depend on the loop's
    // reference.
    for (const Member &m : members())
        StylizeEffects::registerClass(QString::fromLatin1(m.className), QString::fromLatin1(m.displayName),
                                      [m] { return std::make_unique<PlatformWrapperFilter>(m); });
}

PlatformWrapperFilter::PlatformWrapperFilter(const Member &member) : m_member(member)
{
    setName(QString::fromLatin1(member.className));
    // The declarations mirror the dictionary, so values are checked as the panel shows them.
    const QVariantMap attributes = customAttributes();
    // The image is declared separately because the row's key list, which inputKeys() returns, does
    // not contain it.
    declareInput(FilterInput::image(kCIInputImageKey));
    for (const QString &key : member.inputKeys)
        declareInput(StylizeEffects::inputFromAttributes(key, attributes.value(key).toMap()));
}

QVariantMap PlatformWrapperFilter::customAttributes() const
{
    // The built-in's whole dictionary, without the centre and its own angle.
    QVariantMap attributes = StylizeEffects::builtinAttributes(QString::fromLatin1(m_member.builtin));
    if (m_member.centred)
        attributes.remove(platformwrapper::kCenter);
    if (m_member.angle != AngleRule::None)
        attributes.remove(platformwrapper::kAngle);
    // If the built-in cannot be created, the dictionary starts empty and ends up with just these
    // two names and, where a rule applies, the angle.
    attributes.insert(kCIAttributeFilterName, QString::fromLatin1(m_member.className));
    attributes.insert(kCIAttributeFilterDisplayName, QString::fromLatin1(m_member.attributeDisplayName));
    if (m_member.angle != AngleRule::None)
        attributes.insert(platformwrapper::kAngle, platformwrapper::ownAngle().attributes());
    return attributes;
}

double PlatformWrapperFilter::builtinAngle(AngleRule rule, double degrees)
{
    // Rounding to single precision comes first, for both rules. An angle of 90 gives 90 × π / −180
    // = −π/2 under Clockwise and (90 − 180) × π / 180 = −π/2 under HalfTurnBack, while 270 gives
    // −3π/2 and π/2.
    const float stored = float(degrees);
    switch (rule) {
    case AngleRule::Clockwise:
        return double(stored) * std::numbers::pi / -180.0;
    case AngleRule::HalfTurnBack:
        return double(stored - 180.0f) * std::numbers::pi / 180.0;
    case AngleRule::None:
        break;
    }
    // Without a rule the number passes through untouched, not even rounded to single precision.
    return degrees;
}

Image PlatformWrapperFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    if (input.isNull())
        return {};
    const std::unique_ptr<Filter> builtin = Filter::filterWithName(QString::fromLatin1(m_member.builtin));
    if (!builtin)
        return {};
    // Saved from the unclamped input, because the clamped image no longer has the frame's bounds
    // to crop to.
    const Rect extent = input.extent();
    // Half the extent's size, whatever its origin.
    if (m_member.centred)
        builtin->setValue(platformwrapper::kCenter, QVariant::fromValue(Vector{extent.width * 0.5, extent.height * 0.5}));
    for (const QString &key : m_member.inputKeys) {
        const QVariant value = valueForKey(key);
        if (key == platformwrapper::kAngle && m_member.angle != AngleRule::None)
            builtin->setValue(key, builtinAngle(m_member.angle, value.toDouble()));
        else
            builtin->setValue(key, value);
    }
    builtin->setValue(kCIInputImageKey, QVariant::fromValue(input.imageByClampingToExtent()));
    const Image output = builtin->outputImage();
    // The image is cleared only after the output has been taken, since the built-in needs it to
    // produce one.
    builtin->setValue(kCIInputImageKey, QVariant());
    return output.isNull() ? Image() : output.imageByCroppingToRect(extent);
}
