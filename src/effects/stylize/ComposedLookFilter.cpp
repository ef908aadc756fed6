/*
 * Builds five looks from chains of Core Image built-ins, with one class serving them all. Each row
 * of the member table becomes a registered factory, and the kind in that row decides which inputs
 * the constructor declares and which render method outputImage calls. The render methods read the
 * values back by key, so a key changed where the inputs are listed must be changed where it is
 * read too. No render result is kept in the filter: each call computes its sizes from the extent
 * of the picture it gets.
 */
#include "effects/stylize/ComposedLookFilter.h"

#include <algorithm>
#include <numbers>

#include "effects/stylize/StylizeEffects.h"
#include "platform/foundation/SinglePrecision.h"
#include "platform/image/AffineTransform.h"
#include "platform/image/Color.h"
#include "platform/image/FilterAttributes.h"
#include "platform/image/Vector.h"

namespace composedlook {
namespace {

using Kind = ComposedLookFilter::Kind;
using StylizeEffects::number;
using StylizeEffects::opaqueColour;

const QString kLineScreen = QStringLiteral("CILineScreen");
// Serves twice in the line screen: opaque as the colour of the lines, and at a lower alpha as the
// wash.
const Color kScreenTint(0.26, 0.57, 0.47, 1.0);

// A number whose slider range is its range.
FilterInput plain(const char *key, const char *display, double minimum, double maximum, double value)
{
    return number(key, display, minimum, maximum, minimum, maximum, value);
}

// A single-precision opaque colour.
FilterInput singleColour(const char *key, const char *display, double r, double g, double b)
{
    return opaqueColour(key, display, roundedToSingle(r), roundedToSingle(g), roundedToSingle(b));
}

// The slider works in degrees, while the built-in expects radians;
// ComposedLookFilter::lineScreenAngle converts between them at render time.
FilterInput lineScreenAngle()
{
    return number("inputAngle", "Angle", 0, 360, 0, 360, 90, kCIAttributeTypeAngle).identity(90.0);
}

// The built-in's own dictionary of `key` with another default.
QVariantMap withDefault(const QVariantMap &attributes, const QString &key, double value)
{
    // The inner map is copied, so the caller's attributes stay as they were until it inserts the
    // result. A key that is absent gives a map holding the default alone.
    QVariantMap copy = attributes.value(key).toMap();
    copy.insert(QLatin1String(kCIAttributeDefault), value);
    return copy;
}

QVariantMap lineScreenAttributes()
{
    QVariantMap attributes = StylizeEffects::builtinAttributes(kLineScreen);
    // The centre is not offered to the user because rendering works it out from the frame. The
    // built-in's angle is taken out as well, and the version in degrees goes in below under the
    // same key.
    attributes.remove(QStringLiteral("inputCenter"));
    attributes.remove(QStringLiteral("inputAngle"));
    attributes.insert(kCIAttributeFilterName, QStringLiteral("LineScreenFilter"));
    attributes.insert(kCIAttributeFilterDisplayName, QStringLiteral("Line Screen"));
    attributes.insert(QStringLiteral("inputWidth"), withDefault(attributes, QStringLiteral("inputWidth"), 10));
    attributes.insert(QStringLiteral("inputSharpness"), withDefault(attributes, QStringLiteral("inputSharpness"), 0));
    const FilterInput angle = lineScreenAngle();
    attributes.insert(angle.key, angle.attributes());
    return attributes;
}

QList<FilterInput> inputsOf(Kind kind)
{
    switch (kind) {
    case Kind::LineScreen: {
        // The inputs are read from the same dictionary that customAttributes returns, so the
        // declared defaults and the described ones cannot drift apart.
        const QVariantMap attributes = lineScreenAttributes();
        QList<FilterInput> list;
        for (const char *key : {"inputSharpness", "inputAngle", "inputWidth"})
            list.append(StylizeEffects::inputFromAttributes(QLatin1String(key),
                                                            attributes.value(QLatin1String(key)).toMap()));
        return list;
    }
    case Kind::XRays:
        return {opaqueColour("inputColor", "Color", 0.32, 0.59, 0.59), plain("inputIntensity", "Intensity", 0, 1, 1)};
    case Kind::PopArt:
        // In these keys the first digit is the quarter and the last digit is the end of its colour
        // ramp: "inputColor2F0" and "inputColor2F1" become the false colour's inputColor0 and
        // inputColor1 for quarter 2, at the lower left.
        return {singleColour("inputColor3F1", "Right Down - Color 2", 0.414, 0.99, 0.052),
                singleColour("inputColor3F0", "Right Down - Color 1", 0.389, 0.139, 1.0),
                singleColour("inputColor2F1", "Left Down - Color 2", 0.044, 0.993, 0.717),
                singleColour("inputColor2F0", "Left Down - Color 1", 0.769, 0.56, 1.0),
                singleColour("inputColor1F1", "Right Up - Color 2", 0.002, 0.997, 1.0),
                singleColour("inputColor1F0", "Right Up - Color 1", 0.995, 0.085, 0.001),
                singleColour("inputColor0F1", "Left Up - Color 2", 0.999, 0.813, 0.043),
                singleColour("inputColor0F0", "Left Up - Color 1", 0.042, 0.375, 0.989),
                plain("inputContrast", "Contrast", 0.25, 4, 2).identity(2.0)};
    case Kind::LineOverlay:
        return {plain("inputNRNoiseLevel", "NR Noise level", 0, 0.1, 0.07).identity(0.07),
                plain("inputNRSharpness", "NR Sharpness", 0, 2, 0.71).identity(0.71),
                plain("inputEdgeIntensity", "Edge intensity", 0, 10, 1).identity(1.0),
                plain("inputThreshold", "Threshold", 0, 1, 0.1).identity(0.1),
                plain("inputContrast", "Contrast", 0.25, 100, 50).identity(50.0),
                opaqueColour("inputBackgroundColor", "Background Color", 1, 1, 1)};
    case Kind::GaussianGradient:
        return {opaqueColour("inputColor", "Color", 1, 1, 1),
                plain("inputPositionY", "Center (Y)", 0, 1, 0.5).identity(0.5),
                plain("inputPositionX", "Center (X)", 0, 1, 0.5).identity(0.5),
                plain("inputRadius", "Radius", 0, 1, 0.3).identity(0.3),
                plain("inputOpacity", "Opacity", 0, 1, 1).identity(1.0)};
    }
    // Reached only with a value outside the enum, since each kind returns from its own case.
    return {};
}

Color colourOf(const Filter &f, const char *key)
{
    // A value that is missing or is not a colour falls back to opaque black, so callers need no
    // check of their own.
    const QVariant v = f.valueForKey(QLatin1String(key));
    return v.canConvert<Color>() ? v.value<Color>() : Color(0, 0, 0, 1);
}

QVariant colourValue(const Color &c) { return QVariant::fromValue(c); }

} // namespace
} // namespace composedlook

const QList<ComposedLookFilter::Member> &ComposedLookFilter::members()
{
    static const QList<Member> table{
        {Kind::LineScreen, "LineScreenFilter", "Line Screen"},
        {Kind::XRays, "XRays", "X-Rays"},
        {Kind::PopArt, "PopArtFilter", "Pop Art"},
        {Kind::LineOverlay, "LineOverlay", "Line Overlay"},
        {Kind::GaussianGradient, "GaussianGradient", "Gaussian Gradient"},
    };
    return table;
}

void ComposedLookFilter::registerLooks()
{
    // The factory captures the row by value. Its name pointers refer to string literals, which
    // last as long as the program, so the copy stays valid.
    for (const Member &m : members())
        StylizeEffects::registerClass(QString::fromLatin1(m.className), QString::fromLatin1(m.displayName),
                                      [m] { return std::make_unique<ComposedLookFilter>(m); });
}

ComposedLookFilter::ComposedLookFilter(const Member &member)
    : StylizeFilter(QString::fromLatin1(member.className), QString::fromLatin1(member.displayName)), m_member(member)
{
    declareInputs(composedlook::inputsOf(member.kind));
}

QVariantMap ComposedLookFilter::customAttributes() const
{
    // The line screen needs its own description because its inputs were derived from the
    // built-in's dictionary.
    if (m_member.kind == Kind::LineScreen)
        return composedlook::lineScreenAttributes();
    return StylizeFilter::customAttributes();
}

double ComposedLookFilter::lineScreenAngle(double degrees)
{
    // Runs against the slider's direction and starts half a turn on: 0 gives π, 90 gives π/2, 180
    // gives 0 and 360 gives −π.
    return -(degrees * std::numbers::pi / 180.0 + (-std::numbers::pi));
}

Image ComposedLookFilter::outputImage() const
{
    const Image input = imageForKey(kCIInputImageKey);
    // Every look needs the frame's extent or its pixels, so without a picture there is nothing to
    // draw, not even the gradient.
    if (input.isNull())
        return {};
    switch (m_member.kind) {
    case Kind::LineScreen:
        return lineScreen(input);
    case Kind::XRays:
        return xRays(input);
    case Kind::PopArt:
        return popArt(input);
    case Kind::LineOverlay:
        return lineOverlay(input);
    case Kind::GaussianGradient:
        return gaussianGradient(input);
    }
    return {};
}

Image ComposedLookFilter::lineScreen(const Image &input) const
{
    using StylizeEffects::run;
    const Rect extent = input.extent();
    // A plain colour image has no bounds; the crop gives the pattern the frame's extent.
    const Image black = Image::imageWithColor(Color(0, 0, 0, 1)).imageByCroppingToRect(extent);
    const Image pattern = run(composedlook::kLineScreen,
                              {{QStringLiteral("inputCenter"), QVariant::fromValue(Vector{extent.width * 0.5, extent.height * 0.5})},
                               {QStringLiteral("inputAngle"), lineScreenAngle(numberForKey(QStringLiteral("inputAngle")))},
                               {QStringLiteral("inputWidth"), valueForKey(QStringLiteral("inputWidth"))},
                               {QStringLiteral("inputSharpness"), valueForKey(QStringLiteral("inputSharpness"))}},
                              black, false);
    // Turns brightness into alpha: the black parts of the pattern become transparent and the white
    // lines stay opaque white. Without this step the black would hide the frame.
    const Image mask = run(QStringLiteral("CIMaskToAlpha"), {}, pattern, false);
    // Maps white to the tint, which colours the lines; it works because the mask left them white.
    const Image lines = run(QStringLiteral("CIWhitePointAdjust"),
                            {{QStringLiteral("inputColor"), composedlook::colourValue(composedlook::kScreenTint)}}, mask);
    Color wash = composedlook::kScreenTint;
    wash.a = 0.2;
    // From top to bottom the layers are lines, wash and frame. The wash is unbounded, so the final
    // crop is what brings the result back to the frame's extent.
    return lines.imageByCompositingOverImage(Image::imageWithColor(wash))
        .imageByCompositingOverImage(input)
        .imageByCroppingToRect(extent);
}

Image ComposedLookFilter::xRays(const Image &input) const
{
    using StylizeEffects::run;
    // Colour is removed before the inversion, so the next step gets a negative of brightness
    // alone: bright areas turn dark and dark ones bright, without complementary hues.
    const Image grey = run(QStringLiteral("CIColorControls"), {{QStringLiteral("inputSaturation"), 0.0}}, input);
    const Image inverted = run(QStringLiteral("CIColorInvert"), {}, grey);
    // The intensity decides how far the grey negative moves towards the chosen colour; at 0 it
    // stays grey.
    return run(QStringLiteral("CIColorMonochrome"),
               {{QStringLiteral("inputColor"), valueForKey(QStringLiteral("inputColor"))},
                {QStringLiteral("inputIntensity"), valueForKey(QStringLiteral("inputIntensity"))}},
               inverted);
}

Image ComposedLookFilter::popArt(const Image &input) const
{
    const Rect extent = input.extent();
    // Contrast comes before the false colour because that filter maps brightness to a ramp between
    // two colours. Pushing the tones apart first gives flatter, poster-like areas with fewer
    // blends in between.
    const Image contrasted = StylizeEffects::run(
        QStringLiteral("CIColorControls"), {{QStringLiteral("inputContrast"), valueForKey(QStringLiteral("inputContrast"))}},
        input);
    const std::unique_ptr<Filter> falseColour = Filter::filterWithName(QStringLiteral("CIFalseColor"));
    if (!falseColour)
        return {};
    falseColour->setDefaults();
    // Halved about the coordinate origin, moved by half the extent's size.
    falseColour->setValue(kCIInputImageKey,
                          QVariant::fromValue(contrasted.imageByApplyingTransform(AffineTransform::makeScale(0.5, 0.5))));
    struct Quarter
    {
        const char *colour0, *colour1;
        double dx, dy; // fractions of the extent's size
    };
    // The y axis points up, so a dy of 0.5 is the upper row. On a 1920 × 1080 frame quarter 1
    // moves by (960, 540) to the upper right, and quarter 2 stays at the lower left.
    static constexpr Quarter quarters[] = {
        {"inputColor0F0", "inputColor0F1", 0, 0.5},
        {"inputColor1F0", "inputColor1F1", 0.5, 0.5},
        {"inputColor2F0", "inputColor2F1", 0, 0},
        {"inputColor3F0", "inputColor3F1", 0.5, 0},
    };
    // The black base has the frame's full extent and the quarters are laid on it one by one.
    Image result = Image::imageWithColor(Color(0, 0, 0, 1)).imageByCroppingToRect(extent);
    for (const Quarter &q : quarters) {
        // One filter is shared by the four passes and keeps the halved picture; just the two
        // colours change. Both must be set before outputImage is asked for, or a quarter would
        // take a colour of the one before it.
        falseColour->setValue(QStringLiteral("inputColor0"), valueForKey(QLatin1String(q.colour0)));
        falseColour->setValue(QStringLiteral("inputColor1"), valueForKey(QLatin1String(q.colour1)));
        const Image quarter = falseColour->outputImage().imageByApplyingTransform(
            AffineTransform::makeTranslation(extent.width * q.dx, extent.height * q.dy));
        result = quarter.imageByCompositingOverImage(result);
    }
    falseColour->setValue(kCIInputImageKey, QVariant());
    return result;
}

Image ComposedLookFilter::lineOverlay(const Image &input) const
{
    QVariantMap values;
    // These keys are the same in the look and in the built-in, so they are copied without
    // translation. The background colour is not an input of the built-in and is handled separately
    // below.
    for (const char *key : {"inputContrast", "inputThreshold", "inputEdgeIntensity", "inputNRSharpness", "inputNRNoiseLevel"})
        values.insert(QLatin1String(key), valueForKey(QLatin1String(key)));
    const Image lines = StylizeEffects::run(QStringLiteral("CILineOverlay"), values, input);
    const Image background = Image::imageWithColor(composedlook::colourOf(*this, "inputBackgroundColor"))
                                 .imageByCroppingToRect(input.extent());
    // The built-in leaves everything but the lines transparent, so the background fills the rest
    // and the picture itself no longer shows.
    return lines.imageByCompositingOverImage(background);
}

QVariantMap ComposedLookFilter::gradientValues(const Rect &extent) const
{
    const Color colour = composedlook::colourOf(*this, "inputColor");
    // Positions scale with their own side, but the radius scales with the shorter one, so the spot
    // stays round and keeps its proportion in portrait and landscape. On 1920 × 1080 the defaults
    // give the centre (960, 540) and the radius 0.3 × 1080 = 324.
    return {
        {QStringLiteral("inputCenter"),
         QVariant::fromValue(Vector{numberForKey(QStringLiteral("inputPositionX")) * extent.width,
                                    numberForKey(QStringLiteral("inputPositionY")) * extent.height})},
        {QStringLiteral("inputRadius"),
         numberForKey(QStringLiteral("inputRadius")) * std::min(extent.width, extent.height)},
        {QStringLiteral("inputColor0"),
         composedlook::colourValue(Color(colour.r, colour.g, colour.b, numberForKey(QStringLiteral("inputOpacity"))))},
        {QStringLiteral("inputColor1"), composedlook::colourValue(Color(0, 0, 0, 0))},
    };
}

Image ComposedLookFilter::gaussianGradient(const Image &input) const
{
    // The gradient is a generator, so it gets an empty image; the frame contributes its extent
    // alone and is composited underneath afterwards.
    const Image gradient = StylizeEffects::run(QStringLiteral("CIGaussianGradient"), gradientValues(input.extent()), Image());
    return gradient.imageByCompositingOverImage(input);
}
