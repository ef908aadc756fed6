// The compositing menu's operations and blend modes, and the attribute dictionaries of those
// and of the cell, halftone, tile, glow and line stylize filters.
#include "ColorToneTestSupport.h"

#include "platform/image/BuiltinFilters.h"
#include "platform/image/FilterRegistry.h"

#include <cmath>
#include <numbers>

using namespace colortonetest;

namespace {

constexpr double pi = std::numbers::pi;

// One input's expected dictionary: unset bounds are absent from it.
struct ExpectedInput {
    // Must equal the key that the filter lists in inputKeys() and uses in its attribute map.
    const char *key;
    const char *display;
    // Has to point at a string even when there is no type, because dictionaryOf reads its first
    // character.
    const char *type; // empty: no type entry
    // A default-constructed QVariant means no such entry. A bound of 0.0 is a valid QVariant and
    // is therefore expected in the dictionary.
    QVariant defaultValue, minimum, maximum, sliderMinimum, sliderMaximum, identity;
};

// Leaves all six values invalid, so an image input is expected to carry no default, and the
// attribute test skips its check of the initial value.
ExpectedInput imageInput(const char *key, const char *display) { return {key, display, kCIAttributeTypeImage, {}, {}, {}, {}, {}, {}}; }

// Inputs stand in the order the filter must report them, since the test compares the key lists
// position by position.
struct ExpectedFilter {
    const char *name;
    const char *display;
    const char *category;
    QList<ExpectedInput> inputs;
};

// Builds the attribute map that one input should have, for comparison with the filter's own
// answer.
QVariantMap dictionaryOf(const ExpectedInput &in)
{
    // The class is worked out rather than stored: the image type string wins, then a default
    // holding a Vector, and whatever remains is a number. An image has no default to inspect, so
    // its type string must be tested first.
    const char *cls = in.type == QLatin1String(kCIAttributeTypeImage)  ? kClassImage
                      : in.defaultValue.typeId() == qMetaTypeId<Vector>() ? kClassVector
                                                                          : kClassNumber;
    QVariantMap m{{kCIAttributeName, QString::fromLatin1(in.key)},
                  {kCIAttributeClass, QString::fromLatin1(cls)},
                  {kCIAttributeDisplayName, QString::fromLatin1(in.display)}};
    if (*in.type)
        m.insert(kCIAttributeType, QString::fromLatin1(in.type));
    // The optional entries are gathered as pairs so that one validity test decides for all six
    // whether the key appears.
    const std::pair<const char *, QVariant> optional[] = {
        {kCIAttributeDefault, in.defaultValue},    {kCIAttributeMin, in.minimum},
        {kCIAttributeMax, in.maximum},             {kCIAttributeSliderMin, in.sliderMinimum},
        {kCIAttributeSliderMax, in.sliderMaximum}, {kCIAttributeIdentity, in.identity}};
    for (const auto &[k, value] : optional)
        if (value.isValid())
            m.insert(k, value);
    return m;
}

// Lists the 36 expected filters: 7 compositing operations, 19 blend modes and 10 effects. The
// values after each type run default, minimum, maximum, slider minimum, slider maximum, identity.
// Inputs used by several filters are built once and shared.
QList<ExpectedFilter> expectedFilters()
{
    const QVariant none;
    const char *dist = kCIAttributeTypeDistance, *scalar = kCIAttributeTypeScalar, *angle = kCIAttributeTypeAngle;
    const ExpectedInput image = imageInput("inputImage", "Image");
    const ExpectedInput centre{"inputCenter", "Center", kCIAttributeTypePosition, v(Vector{150, 150}), none, none, none, none, none};
    // The angle has no hard limits, just a slider range of one full turn centred on zero.
    const ExpectedInput turn{"inputAngle", "Angle", angle, 0.0, none, none, -pi, pi, 0.0};
    // The layer comes before the frame, and both the compositing operations and the blend modes
    // must report them in this order.
    const QList<ExpectedInput> layers{image, imageInput("inputBackgroundImage", "Background Image")};

    QList<ExpectedFilter> list;
    const char *compositing[][2] = {{"CIAdditionCompositing", "Addition"},     {"CIMaximumCompositing", "Maximum"},
                                    {"CIMinimumCompositing", "Minimum"},       {"CIMultiplyCompositing", "Multiply"},
                                    {"CISourceAtopCompositing", "Source Atop"}, {"CISourceInCompositing", "Source In"},
                                    {"CISourceOutCompositing", "Source Out"}};
    for (const auto &c : compositing)
        list.append({c[0], c[1], kCICategoryCompositeOperation, layers});
    const char *modes[][2] = {{"CIDarkenBlendMode", "Darken Blend Mode"},
                              {"CILightenBlendMode", "Lighten Blend Mode"},
                              {"CIMultiplyBlendMode", "Multiply Blend Mode"},
                              {"CIDifferenceBlendMode", "Difference Blend Mode"},
                              {"CIExclusionBlendMode", "Exclusion Blend Mode"},
                              {"CIColorBurnBlendMode", "Color Burn Blend Mode"},
                              {"CIColorDodgeBlendMode", "Color Dodge Blend Mode"},
                              {"CIScreenBlendMode", "Screen Blend Mode"},
                              {"CIHardLightBlendMode", "Hard Light Blend Mode"},
                              {"CISoftLightBlendMode", "Soft Light Blend Mode"},
                              {"CIColorBlendMode", "Color Blend Mode"},
                              {"CISaturationBlendMode", "Saturation Blend Mode"},
                              {"CIHueBlendMode", "Hue Blend Mode"},
                              {"CILuminosityBlendMode", "Luminosity Blend Mode"},
                              {"CIDivideBlendMode", "Divide Blend Mode"},
                              {"CILinearBurnBlendMode", "Linear Burn Blend Mode"},
                              {"CILinearDodgeBlendMode", "Linear Dodge Blend Mode"},
                              {"CIPinLightBlendMode", "Pin Light Blend Mode"},
                              {"CISubtractBlendMode", "Subtract Blend Mode"}};
    for (const auto &m : modes)
        list.append({m[0], m[1], kCICategoryCompositeOperation, layers});

    list.append({"CIPixellate", "Pixelate", kCICategoryStylize,
                 {image, centre, {"inputScale", "Scale", dist, 8.0, 1.0, none, 1.0, 100.0, none}}});
    // Both cell filters share this radius. Its hard minimum, slider minimum and identity are all
    // 1, and no hard maximum is expected.
    const ExpectedInput pitch{"inputRadius", "Radius", dist, 20.0, 1.0, none, 1.0, 100.0, 1.0};
    // Here the radius precedes the centre, whereas the pixelating filter and the screens list the
    // centre straight after the image. The key comparison depends on that order.
    list.append({"CICrystallize", "Crystallize", kCICategoryStylize, {image, pitch, centre}});
    list.append({"CIPointillize", "Pointillize", kCICategoryStylize, {image, pitch, centre}});
    // The width slider starts at 2 although values down to 1 are allowed, so the slider range and
    // the hard range have to be kept apart.
    const QList<ExpectedInput> screen{image, centre, turn, {"inputWidth", "Width", dist, 6.0, 1.0, none, 2.0, 50.0, none},
                                      {"inputSharpness", "Sharpness", scalar, 0.7, 0.0, 1.0, 0.0, 1.0, none}};
    list.append({"CIDotScreen", "Dot Screen", kCICategoryHalftoneEffect, screen});
    list.append({"CILineScreen", "Line Screen", kCICategoryHalftoneEffect, screen});
    list.append({"CIKaleidoscope", "Kaleidoscope", kCICategoryTileEffect,
                 {image, {"inputCount", "Count", scalar, 6.0, 1.0, none, 1.0, 64.0, none}, centre, turn}});
    // The scale is a scalar here, not a distance as in the pixelating filter. Its slider starts at
    // 0.1 while the hard minimum is 0. The width's default and identity are both 65.
    list.append({"CIOpTile", "Op Tile", kCICategoryTileEffect,
                 {image, centre, {"inputScale", "Scale", scalar, 2.8, 0.0, none, 0.1, 10.0, 1.0}, turn,
                  {"inputWidth", "Width", dist, 65.0, 0.0, none, 1.0, 1000.0, 65.0}}});
    // Radius and intensity each have 0 as identity, which differs from their defaults of 10 and
    // 0.5.
    const QList<ExpectedInput> glow{image, {"inputRadius", "Radius", dist, 10.0, 0.0, none, 0.0, 100.0, 0.0},
                                    {"inputIntensity", "Intensity", scalar, 0.5, 0.0, none, 0.0, 1.0, 0.0}};
    list.append({"CIBloom", "Bloom", kCICategoryStylize, glow});
    list.append({"CIGloom", "Gloom", kCICategoryStylize, glow});
    // Contrast is the one input of this filter whose minimum is above zero: 0.25 serves as both
    // hard and slider minimum, with 1 as identity.
    list.append({"CILineOverlay", "Line Overlay", kCICategoryStylize,
                 {image, {"inputNRNoiseLevel", "NR Noise Level", scalar, 0.07, 0.0, none, 0.0, 0.1, 0.0},
                  {"inputNRSharpness", "NR Sharpness", scalar, 0.71, 0.0, none, 0.0, 2.0, 0.0},
                  {"inputEdgeIntensity", "Edge Intensity", scalar, 1.0, 0.0, none, 0.0, 200.0, 0.0},
                  {"inputThreshold", "Threshold", scalar, 0.1, 0.0, none, 0.0, 1.0, 0.0},
                  {"inputContrast", "Contrast", scalar, 50.0, 0.25, none, 0.25, 200.0, 1.0}}});
    return list;
}

} // namespace

// Every filter's input keys in order, display names and every attribute value; a missing or
// extra key fails.
TEST(BlendAndStylizeBuiltins, AttributeDictionaries)
{
    // Registration has to come first, because the category listing and the creation by name below
    // both look the filters up.
    registerBuiltinFilters();
    const QList<ExpectedFilter> filters = expectedFilters();
    // Guards the table itself: a filter dropped from the expected list would otherwise go untested
    // without any failure.
    EXPECT_EQ(filters.size(), 36);
    for (const ExpectedFilter &e : filters) {
        SCOPED_TRACE(e.name);
        const QString name = QString::fromLatin1(e.name);
        // Looks the name up under its own category, so a filter registered in the wrong menu group
        // fails here.
        EXPECT_TRUE(FilterRegistry::filterNames(QString::fromLatin1(e.category)).contains(name));
        auto f = Filter::filterWithName(name);
        // A fatal check, since the pointer is dereferenced from here on.
        ASSERT_TRUE(f);
        QStringList keys;
        for (const ExpectedInput &in : e.inputs)
            keys << QString::fromLatin1(in.key);
        // Compares the lists as they stand, so a wrong order fails as well as a wrong key.
        EXPECT_EQ(f->inputKeys(), keys);
        const QVariantMap attributes = f->attributes();
        EXPECT_EQ(attributes.value(kCIAttributeFilterName).toString(), name);
        EXPECT_EQ(attributes.value(kCIAttributeFilterDisplayName).toString(), QString::fromLatin1(e.display));
        // Collects the input entries straight from the attribute map, which catches an input
        // described there but absent from inputKeys().
        QStringList inputEntries;
        for (auto it = attributes.begin(); it != attributes.end(); ++it)
            if (it.key().startsWith(QLatin1String("input")))
                inputEntries << it.key();
        // A QVariantMap iterates in ascending key order, so the expected keys are sorted before
        // the two lists are compared.
        QStringList sorted = keys;
        sorted.sort();
        EXPECT_EQ(inputEntries, sorted);
        for (const ExpectedInput &in : e.inputs) {
            const QVariantMap expected = dictionaryOf(in), actual = attributes.value(QString::fromLatin1(in.key)).toMap();
            // Comparing the key sets catches extra entries, which the loop below would miss
            // because it walks just the expected ones.
            EXPECT_EQ(actual.keys(), expected.keys()) << in.key;
            for (auto it = expected.begin(); it != expected.end(); ++it)
                EXPECT_EQ(actual.value(it.key()), it.value()) << in.key << " " << it.key().toStdString();
            // A fresh filter must also hold the advertised default as its current value. Inputs
            // without a default, such as images, are skipped.
            if (in.defaultValue.isValid()) {
                EXPECT_EQ(f->valueForKey(QString::fromLatin1(in.key)), in.defaultValue) << in.key;
            }
        }
    }
}

namespace {

// Small, but large enough to contain the pixel (1, 1) that composite() reads.
const Rect kRect(0, 0, 4, 4);

// A flat image of the premultiplied pixel p.
Image premultipliedSolid(const Pixel &p)
{
    // solid() takes a straight colour, so the premultiplied pixel is divided by its alpha first.
    return solid(straight(p), kRect);
}

// The layer `s` on the frame `b` (premultiplied) through `name`, read at one pixel.
Pixel composite(const char *name, const Pixel &s, const Pixel &b)
{
    return pixelOf(apply(QString::fromLatin1(name),
                         {{"inputImage", v(premultipliedSolid(s))}, {"inputBackgroundImage", v(premultipliedSolid(b))}}),
                   1, 1);
}

// Checks all four components, alpha included. A tolerance of 0 demands the exact value.
void expectNear(const Pixel &actual, const Pixel &expected, float tolerance, const char *what)
{
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(actual[k], expected[k], tolerance) << what << " component " << k;
}

} // namespace

// Opaque S (0.6, 0.2, 0.4) on B (0.3, 0.5, 0.8): every mode's f, worked by hand.
TEST(BlendAndStylizeBuiltins, BlendModesOfOpaqueColours)
{
    struct Case {
        const char *name;
        Pixel expected;
    };
    // Worked for red, S = 0.6 and B = 0.3: multiply 0.18, screen 0.6 + 0.3 - 0.18 = 0.72, hard
    // light 1 - 2·0.4·0.7 = 0.44, dodge 0.3 / 0.4 = 0.75, divide 0.3 / 0.6 = 0.5. Results outside
    // [0, 1] are clamped: linear burn's 0.6 + 0.3 - 1 gives 0. The colour mode shifts S by 0.473 -
    // 0.342 = 0.131, so 0.6 becomes 0.731.
    const Case cases[] = {
        {"CIMultiplyBlendMode", {0.18f, 0.1f, 0.32f, 1}},
        {"CIScreenBlendMode", {0.72f, 0.6f, 0.88f, 1}},
        {"CIHardLightBlendMode", {0.44f, 0.2f, 0.64f, 1}},
        {"CISoftLightBlendMode", {0.3495f, 0.35f, 0.768f, 1}},
        {"CIColorDodgeBlendMode", {0.75f, 0.625f, 1, 1}},
        {"CIColorBurnBlendMode", {0, 0, 0.5f, 1}},
        {"CIDivideBlendMode", {0.5f, 1, 1, 1}},
        {"CIPinLightBlendMode", {0.3f, 0.4f, 0.8f, 1}},
        {"CIDarkenBlendMode", {0.3f, 0.2f, 0.4f, 1}},
        {"CILightenBlendMode", {0.6f, 0.5f, 0.8f, 1}},
        {"CIDifferenceBlendMode", {0.3f, 0.3f, 0.4f, 1}},
        {"CIExclusionBlendMode", {0.54f, 0.5f, 0.56f, 1}},
        {"CILinearBurnBlendMode", {0, 0, 0.2f, 1}},
        {"CILinearDodgeBlendMode", {0.9f, 0.7f, 1, 1}},
        {"CISubtractBlendMode", {0, 0.3f, 0.4f, 1}},
        // Non-separable: luminosities Lum(S) = 0.342, Lum(B) = 0.473.
        {"CIColorBlendMode", {0.731f, 0.331f, 0.531f, 1}},
        {"CILuminosityBlendMode", {0.169f, 0.369f, 0.669f, 1}},
        {"CISaturationBlendMode", {0.3346f, 0.4946f, 0.7346f, 1}},
        {"CIHueBlendMode", {0.7955f, 0.2955f, 0.5455f, 1}},
    };
    // With both alphas at 1 the composite equals f itself. The tolerance leaves room for expected
    // values rounded to four decimals, such as 0.3495 for soft light.
    for (const Case &c : cases)
        expectNear(composite(c.name, {0.6f, 0.2f, 0.4f, 1}, {0.3f, 0.5f, 0.8f, 1}), c.expected, 2e-4f, c.name);
    // Divide by zero: white where the frame has colour, black where it has none.
    expectNear(composite("CIDivideBlendMode", {0, 0, 0, 1}, {0.3f, 0, 0.5f, 1}), {1, 0, 1, 1}, 0, "divide by zero");
    // Out-of-range colours are clipped back along the line to their grey.
    const Pixel clipped = composite("CIColorBlendMode", {1, 0, 0, 1}, {1, 1, 1, 1});
    // Red has luminosity 0.3 and white 1, so the shift by 0.7 gives (1.7, 0.7, 0.7). Clipping
    // towards a grey of 1 leaves no room for colour, and the result is white.
    expectNear(clipped, {1, 1, 1, 1}, 1e-6f, "colour onto white");
}

// S (0.3, 0.1, 0.2, 0.5) on B (0.075, 0.125, 0.2, 0.25), premultiplied.
TEST(BlendAndStylizeBuiltins, CompositingOfTranslucentColours)
{
    // Unpremultiplied these are (0.6, 0.2, 0.4) and (0.3, 0.5, 0.8), the same colours as in the
    // opaque test.
    const Pixel s{0.3f, 0.1f, 0.2f, 0.5f}, b{0.075f, 0.125f, 0.2f, 0.25f};
    struct Case {
        const char *name;
        Pixel expected;
    };
    // Red worked through: atop 0.3·0.25 + 0.075·0.5 = 0.1125, in 0.3·0.25 = 0.075, out 0.3·0.75 =
    // 0.225. In the multiply blend the first two terms take the premultiplied colours and the last
    // the straight ones: 0.225 + 0.0375 + 0.0225 = 0.285.
    const Case cases[] = {
        {"CISourceAtopCompositing", {0.1125f, 0.0875f, 0.15f, 0.25f}},
        {"CISourceInCompositing", {0.075f, 0.025f, 0.05f, 0.125f}},
        {"CISourceOutCompositing", {0.225f, 0.075f, 0.15f, 0.375f}},
        {"CIMinimumCompositing", {0.075f, 0.1f, 0.2f, 0.25f}},
        {"CIMaximumCompositing", {0.3f, 0.125f, 0.2f, 0.5f}},
        {"CIMultiplyCompositing", {0.0225f, 0.0125f, 0.04f, 0.125f}},
        {"CIAdditionCompositing", {0.375f, 0.225f, 0.4f, 0.75f}},
        // Straight S (0.6, 0.2, 0.4), B (0.3, 0.5, 0.8): 0.75·S + 0.5·B + 0.125·S·B.
        {"CIMultiplyBlendMode", {0.285f, 0.15f, 0.29f, 0.625f}},
    };
    for (const Case &c : cases)
        expectNear(composite(c.name, s, b), c.expected, 1e-6f, c.name);
    // Red, blue and alpha would reach 1.3, 1.2 and 1.4 and stop at 1, while green stays at 0.1 +
    // 0.2 = 0.3.
    expectNear(composite("CIAdditionCompositing", {0.8f, 0.1f, 0.9f, 0.9f}, {0.5f, 0.2f, 0.3f, 0.5f}), {1, 0.3f, 1, 1}, 1e-6f,
               "addition clamps");
}

// A transparent layer leaves the frame as it is (bit for bit) or takes it away.
TEST(BlendAndStylizeBuiltins, TransparentLayer)
{
    const Rect rect(0, 0, 16, 8);
    const Image frame = colourCard();
    const Image clear = solid({0, 0, 0, 0}, rect);
    // The frame rendered without a filter is the yardstick. Comparing the float vectors for
    // equality allows no rounding at all.
    const std::vector<float> reference = imagetest::render(frame, rect).data;
    const std::vector<float> nothing(reference.size(), 0.0f);
    // Source over is named here because the table above does not list it. The 19 blend modes are
    // picked by their suffix, which makes 23 with these four.
    QStringList keep{"CIAdditionCompositing", "CIMaximumCompositing", "CISourceAtopCompositing", "CISourceOverCompositing"};
    for (const ExpectedFilter &e : expectedFilters())
        if (QString::fromLatin1(e.name).endsWith(QLatin1String("BlendMode")))
            keep << QString::fromLatin1(e.name);
    EXPECT_EQ(keep.size(), 23);
    for (const QString &name : keep)
        EXPECT_EQ(imagetest::render(apply(name, {{"inputImage", v(clear)}, {"inputBackgroundImage", v(frame)}}), rect).data, reference)
            << name.toStdString();
    // Each of these multiplies by the layer or takes the smaller value, so a layer of zeros must
    // give zeros in colour and alpha.
    for (const char *name : {"CIMinimumCompositing", "CIMultiplyCompositing", "CISourceInCompositing", "CISourceOutCompositing"})
        EXPECT_EQ(imagetest::render(apply(QString::fromLatin1(name), {{"inputImage", v(clear)}, {"inputBackgroundImage", v(frame)}}), rect)
                      .data,
                  nothing)
            << name;
}

TEST(BlendAndStylizeBuiltins, ExtentsAndMissingImages)
{
    // The layer covers 0 to 4 and the frame 2 to 6 on both axes, so union, intersection and each
    // single extent are four different rectangles.
    const Image layer = solid({1, 1, 1, 1}, Rect(0, 0, 4, 4)), frame = solid({0.5f, 0.5f, 0.5f, 1}, Rect(2, 2, 4, 4));
    struct Case {
        const char *name;
        Rect extent;
    };
    // Addition, maximum and the blend mode cover the union. Minimum, multiply and source in cover
    // the overlap, source atop keeps the frame's extent and source out the layer's.
    const Case cases[] = {
        {"CIAdditionCompositing", Rect(0, 0, 6, 6)}, {"CIMaximumCompositing", Rect(0, 0, 6, 6)},
        {"CIMinimumCompositing", Rect(2, 2, 2, 2)},  {"CIMultiplyCompositing", Rect(2, 2, 2, 2)},
        {"CISourceAtopCompositing", Rect(2, 2, 4, 4)}, {"CISourceInCompositing", Rect(2, 2, 2, 2)},
        {"CISourceOutCompositing", Rect(0, 0, 4, 4)}, {"CIScreenBlendMode", Rect(0, 0, 6, 6)},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(apply(name, {{"inputImage", v(layer)}, {"inputBackgroundImage", v(frame)}}).extent(), c.extent) << c.name;
        EXPECT_TRUE(apply(name, {{"inputImage", v(layer)}}).isNull()) << c.name;
        EXPECT_TRUE(apply(name, {{"inputBackgroundImage", v(frame)}}).isNull()) << c.name;
    }
    // Where only the frame is, a blend shows the frame.
    const Pixel p = pixelOf(apply("CIColorBurnBlendMode", {{"inputImage", v(layer)}, {"inputBackgroundImage", v(frame)}}), 5, 5);
    // The pixel (5, 5) lies inside the frame but beyond the layer's edge at 4, and the frame must
    // come through exactly.
    expectNear(p, {0.5f, 0.5f, 0.5f, 1}, 0, "outside the layer");
}
