/*
 * Checks the colour, tone, blur, gradient and generator filters, first by their attribute
 * dictionaries and then by rendered pixels. The helpers at the top build expected dictionaries,
 * and expectedFilters() gathers them into one table that the registration and attribute tests
 * walk. The rendering tests feed small synthetic images through apply() and compare pixels with
 * hand-worked numbers, with the untouched input or with a plain reference calculation. Several
 * compare bits instead of values, to hold the vectorised and the single-pixel code to the same
 * result.
 */
#include "ColorToneTestSupport.h"

#include "platform/image/FilterRegistry.h"
#include "platform/image/MonotoneCurve.h"

#include <QByteArray>
#include <bit>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

// Named after the file: unity builds compile it together with its neighbours.
namespace builtincolortonefilterstest {

using namespace colortonetest;

namespace {

// An invalid QVariant, passed wherever a dictionary should have no such entry.
const QVariant unset;
constexpr double pi = std::numbers::pi;

// The bounds are QVariants, not doubles, so that a caller can pass unset. Their order is minimum,
// maximum, slider minimum, slider maximum, identity.
QVariantMap num(const char *key, double def, QVariant min, QVariant max, QVariant smin, QVariant smax, QVariant id,
                const char *display, const char *type = kCIAttributeTypeScalar)
{
    return entry(key, kClassNumber, type, def, min, max, smin, smax, id, display);
}
QVariantMap image(const char *key = "inputImage", const char *display = "Image")
{
    return entry(key, kClassImage, kCIAttributeTypeImage, unset, unset, unset, unset, unset, unset, display);
}
// Colours have no bounds, and an identity is expected just where the caller passes one.
QVariantMap colour(const char *key, Color c, const char *display, const char *type = kCIAttributeTypeColor, QVariant id = {})
{
    return entry(key, kClassColor, type, v(c), unset, unset, unset, unset, id, display);
}
// The type is empty unless given: coefficient vectors rely on that, while points and offsets name
// theirs.
QVariantMap vec(const char *key, Vector def, const char *display, const char *type = "", QVariant id = {})
{
    return entry(key, kClassVector, type, v(def), unset, unset, unset, unset, id, display);
}

// A null-free pair of names and the ready-made input dictionaries, in the order the filter reports
// its inputs.
struct Expected {
    const char *name;
    const char *displayName;
    QList<QVariantMap> inputs;
};

// Builds the table of 43 filters: 32 written out in the list, two linear gradients, eight photo
// looks and the spot colour filter, whose inputs come from a loop.
QList<Expected> expectedFilters()
{
    const char *dist = kCIAttributeTypeDistance;
    const char *off = kCIAttributeTypeOffset;
    const char *pos = kCIAttributeTypePosition;
    // Shared by the monochrome and sepia filters. The vignette and the unsharp mask write out
    // their own intensity, since their defaults and limits differ.
    auto intensity = [] { return num("inputIntensity", 1, 0, unset, 0, 1, 0, "Intensity"); };
    // The coefficients run from the constant term upwards, so a lone 1 in second place gives back
    // the input.
    const Vector poly{0, 1, 0, 0};
    // The first three of the ten coefficients weigh red, green and blue. Each output channel takes
    // its own input channel in full, which makes the default an identity.
    const Vector crossR{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, crossG{0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, crossB{0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    // The default table has 2·2·2 entries of four floats, 8·16 = 128 bytes.
    QByteArray cube(128, '\0');
    for (int i = 0; i < 8; ++i) {
        // Red varies fastest: bit 0 of the index is red, bit 1 green and bit 2 blue. Entry 5,
        // binary 101, is therefore (1, 0, 1) with alpha 1.
        const float e[4] = {float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1), 1};
        std::memcpy(cube.data() + 16 * i, e, 16);
    }
    // An identity may lie outside the slider range: posterising has 300 levels as identity while
    // its slider ends at 30. Keys numbered from 0 can carry display names numbered from 1, as with
    // the colours of the false colour filter and the gradients.
    QList<Expected> list{
        {"CIColorControls", "Color Controls",
         {image(), num("inputSaturation", 1, 0, unset, 0, 2, 1, "Saturation"),
          num("inputBrightness", 0, -1, unset, -1, 1, 0, "Brightness"), num("inputContrast", 1, 0, unset, 0.25, 4, 1, "Contrast")}},
        {"CIExposureAdjust", "Exposure Adjust", {image(), num("inputEV", 0, unset, unset, -10, 10, 0, "EV")}},
        {"CIGammaAdjust", "Gamma Adjust", {image(), num("inputPower", 1, unset, unset, 0.25, 4, 1, "Power")}},
        {"CIHueAdjust", "Hue Adjust", {image(), num("inputAngle", 0, unset, unset, -pi, pi, 0, "Angle", kCIAttributeTypeAngle)}},
        {"CIVibrance", "Vibrance", {image(), num("inputAmount", 0, -1, 1, -1, 1, 0, "Amount")}},
        {"CIHighlightShadowAdjust", "Highlight and Shadow Adjust",
         {image(), num("inputRadius", 0, 0, unset, 0, 10, 0, "Radius"), num("inputShadowAmount", 0, -1, 1, -1, 1, 0, "Shadow Amount"),
          num("inputHighlightAmount", 1, 0, 1, 0.3, 1, 1, "Highlight Amount")}},
        {"CIToneCurve", "Tone Curve",
         {image(), vec("inputPoint0", {0, 0}, "Point 0", off, v(Vector{0, 0})),
          vec("inputPoint1", {0.25, 0.25}, "Point 1", off, v(Vector{0.25, 0.25})),
          vec("inputPoint2", {0.5, 0.5}, "Point 2", off, v(Vector{0.5, 0.5})),
          vec("inputPoint3", {0.75, 0.75}, "Point 3", off, v(Vector{0.75, 0.75})),
          vec("inputPoint4", {1, 1}, "Point 4", off, v(Vector{1, 1}))}},
        {"CITemperatureAndTint", "Temperature and Tint",
         {image(), vec("inputNeutral", {6500, 0}, "Neutral", off, v(Vector{6500, 0})),
          vec("inputTargetNeutral", {6500, 0}, "Target Neutral", off, v(Vector{6500, 0}))}},
        {"CIWhitePointAdjust", "White Point Adjust",
         {image(), colour("inputColor", Color(1, 1, 1, 1), "Color", kCIAttributeTypeColor, v(Color(1, 1, 1, 1)))}},
        {"CIColorPolynomial", "Color Polynomial",
         {image(), vec("inputRedCoefficients", poly, "Red Coefficients", "", v(poly)),
          vec("inputGreenCoefficients", poly, "Green Coefficients", "", v(poly)),
          vec("inputBlueCoefficients", poly, "Blue Coefficients", "", v(poly)),
          vec("inputAlphaCoefficients", poly, "Alpha Coefficients", "", v(poly))}},
        {"CIColorCrossPolynomial", "Color Cross Polynomial",
         {image(), vec("inputRedCoefficients", crossR, "Red Coefficients", "", v(crossR)),
          vec("inputGreenCoefficients", crossG, "Green Coefficients", "", v(crossG)),
          vec("inputBlueCoefficients", crossB, "Blue Coefficients", "", v(crossB))}},
        {"CIColorCube", "Color Cube",
         {image(), num("inputCubeDimension", 2, 2, 128, unset, unset, 2, "Cube Dimension", kCIAttributeTypeCount),
          entry("inputCubeData", kClassData, "", cube, unset, unset, unset, unset, unset, "Cube Data")}},
        {"CIColorMonochrome", "Color Monochrome",
         {image(), colour("inputColor", Color(0.6, 0.45, 0.3, 1), "Color", kCIAttributeTypeOpaqueColor), intensity()}},
        {"CIFalseColor", "False Color",
         {image(), colour("inputColor0", Color(0.3, 0, 0, 1), "Color 1"), colour("inputColor1", Color(1, 0.9, 0.8, 1), "Color 2")}},
        {"CISepiaTone", "Sepia Tone", {image(), intensity()}},
        {"CIColorPosterize", "Color Posterize", {image(), num("inputLevels", 6, 1, unset, 2, 30, 300, "Levels")}},
        {"CIVignette", "Vignette",
         {image(), num("inputIntensity", 0, -1, 1, -1, 1, 0, "Intensity"), num("inputRadius", 1, 0, 2, 0, 2, unset, "Radius")}},
        {"CIEdgeWork", "Edge Work", {image(), num("inputRadius", 3, 0, unset, 0, 20, unset, "Radius", dist)}},
        {"CIBoxBlur", "Box Blur", {image(), num("inputRadius", 10, 1, unset, 1, 100, unset, "Radius", dist)}},
        {"CINoiseReduction", "Noise Reduction",
         {image(), num("inputNoiseLevel", 0.02, 0, unset, 0, 0.1, 0, "Noise Level"),
          num("inputSharpness", 0.4, 0, unset, 0, 2, 0, "Sharpness")}},
        {"CIUnsharpMask", "Unsharp Mask",
         {image(), num("inputRadius", 2.5, 0, unset, 0, 100, 0, "Radius", dist), num("inputIntensity", 0.5, 0, unset, 0, 1, 0, "Intensity")}},
        {"CISharpenLuminance", "Sharpen Luminance",
         {image(), num("inputSharpness", 0.4, unset, unset, 0, 2, 0, "Sharpness"), num("inputRadius", 1.69, unset, unset, 0, 20, 0, "Radius")}},
        {"CIRadialGradient", "Radial Gradient",
         {vec("inputCenter", {150, 150}, "Center", pos), num("inputRadius0", 5, 0, unset, 0, 800, unset, "Radius 1", dist),
          num("inputRadius1", 100, 0, unset, 0, 800, unset, "Radius 2", dist), colour("inputColor0", Color(1, 1, 1, 1), "Color 1"),
          colour("inputColor1", Color(0, 0, 0, 1), "Color 2")}},
        {"CIGaussianGradient", "Gaussian Gradient",
         {vec("inputCenter", {150, 150}, "Center", pos), colour("inputColor0", Color(1, 1, 1, 1), "Color 1"),
          colour("inputColor1", Color(0, 0, 0, 0), "Color 2"), num("inputRadius", 300, 0, unset, 0, 800, unset, "Radius", dist)}},
        {"CIRandomGenerator", "Random Generator", {}},
        {"CIColorInvert", "Color Invert", {image()}},
        {"CIMaximumComponent", "Maximum Component", {image()}},
        {"CIMinimumComponent", "Minimum Component", {image()}},
        {"CIThermal", "Thermal", {image()}},
        {"CIComicEffect", "Comic Effect", {image()}},
        {"CIMedianFilter", "Median", {image()}},
        {"CIOverlayBlendMode", "Overlay Blend Mode", {image(), image("inputBackgroundImage", "Background Image")}},
    };
    // The two linear gradients differ in name alone as far as their dictionaries go, so one entry
    // serves both.
    for (const char *name : {"CILinearGradient", "CISmoothLinearGradient"})
        list.append({name, std::strcmp(name, "CILinearGradient") == 0 ? "Linear Gradient" : "Smooth Linear Gradient",
                     {vec("inputPoint0", {0, 0}, "Point 0", pos), vec("inputPoint1", {200, 200}, "Point 1", pos),
                      colour("inputColor0", Color(1, 1, 1, 1), "Color 1"), colour("inputColor1", Color(0, 0, 0, 1), "Color 2")}});
    static const char *looks[][2] = {{"CIPhotoEffectChrome", "Photo Effect Chrome"},   {"CIPhotoEffectFade", "Photo Effect Fade"},
                                     {"CIPhotoEffectInstant", "Photo Effect Instant"}, {"CIPhotoEffectMono", "Photo Effect Mono"},
                                     {"CIPhotoEffectNoir", "Photo Effect Noir"},       {"CIPhotoEffectProcess", "Photo Effect Process"},
                                     {"CIPhotoEffectTonal", "Photo Effect Tonal"},     {"CIPhotoEffectTransfer", "Photo Effect Transfer"}};
    // The looks take the image and no other input.
    for (const auto &look : looks)
        list.append({look[0], look[1], {image()}});
    // Starts with the image; the loop below appends three groups of four inputs, 13 in all.
    QList<QVariantMap> spot{image()};
    const Color centres[3] = {{0.0784, 0.0627, 0.0706}, {0.5255, 0.3059, 0.3451}, {0.9216, 0.4549, 0.3333}};
    const Color replacements[3] = {{0.4392, 0.1922, 0.1961}, {0.9137, 0.5608, 0.5059}, {0.9098, 0.7529, 0.6078}};
    const double closeness[3] = {0.22, 0.15, 0.5}, contrast[3] = {0.98, 0.98, 0.99};
    // Each row holds one group's keys in the order they must be reported: centre, replacement,
    // closeness, contrast. The display names that follow use the same layout, so one pair of
    // indices addresses both.
    static const char *keys[3][4] = {
        {"inputCenterColor1", "inputReplacementColor1", "inputCloseness1", "inputContrast1"},
        {"inputCenterColor2", "inputReplacementColor2", "inputCloseness2", "inputContrast2"},
        {"inputCenterColor3", "inputReplacementColor3", "inputCloseness3", "inputContrast3"}};
    static const char *names[3][4] = {{"Center Color 1", "Replacement Color 1", "Closeness 1", "Contrast 1"},
                                      {"Center Color 2", "Replacement Color 2", "Closeness 2", "Contrast 2"},
                                      {"Center Color 3", "Replacement Color 3", "Closeness 3", "Contrast 3"}};
    // Goes group by group, so all inputs ending in 1 precede those ending in 2. Closeness has a
    // slider up to 0.5 but no hard maximum, which is why the third group's default of 0.5 sits
    // right at the slider's end.
    for (int n = 0; n < 3; ++n)
        spot << colour(keys[n][0], centres[n], names[n][0]) << colour(keys[n][1], replacements[n], names[n][1])
             << num(keys[n][2], closeness[n], 0, unset, 0, 0.5, unset, names[n][2])
             << num(keys[n][3], contrast[n], 0, unset, 0, 1, unset, names[n][3]);
    list.append({"CISpotColor", "Spot Color", spot});
    return list;
}

} // namespace

TEST(ColorToneBuiltins, RegistrationIsIdempotentAndListed)
{
    registerColorToneBuiltinFilters();
    // The second call is the point of the test: it must not list a name twice.
    registerColorToneBuiltinFilters();
    const QStringList names = FilterRegistry::filterNames();
    EXPECT_EQ(expectedFilters().size(), 43);
    for (const Expected &e : expectedFilters())
        EXPECT_EQ(names.count(QString::fromLatin1(e.name)), 1) << e.name;
}

// Every filter's input keys in order, display names and every attribute value; a missing
// or extra key fails.
TEST(ColorToneBuiltins, AttributeDictionaries)
{
    for (const Expected &e : expectedFilters()) {
        SCOPED_TRACE(e.name);
        auto f = make(QString::fromLatin1(e.name));
        // Stops the test here, as the filter is dereferenced in the next statement.
        ASSERT_TRUE(f);
        expectAttributes(*f, QString::fromLatin1(e.name), QString::fromLatin1(e.displayName), e.inputs);
        // A deep copy: changing the answer leaves the filter's own alone.
        QVariantMap attributes = f->attributes();
        // Emptying the returned map must have no effect on what the filter answers next.
        attributes.clear();
        EXPECT_FALSE(f->attributes().isEmpty());
    }
}

namespace {

// Builds a table of d³ entries in which each grid point holds its own colour. It needs d of at
// least 2, because the coordinates are divided by d - 1.
QByteArray identityCubeData(int d)
{
    QByteArray data(16 * d * d * d, '\0');
    float *f = reinterpret_cast<float *>(data.data());
    for (int b = 0; b < d; ++b)
        for (int g = 0; g < d; ++g)
            for (int r = 0; r < d; ++r) {
                // Red is the fastest index, then green, then blue. With d = 2, the point r = 1, g
                // = 0, b = 1 lands on entry 1 + 2·(0 + 2·1) = 5, matching the default table.
                float *e = f + 4 * (r + d * (g + d * b));
                e[0] = float(r) / float(d - 1), e[1] = float(g) / float(d - 1), e[2] = float(b) / float(d - 1), e[3] = 1;
            }
    return data;
}

} // namespace

// At their defaults (or identity values) the colour filters give back the colour card.
TEST(ColorToneBuiltins, IdentityOnAColourCard)
{
    // The card is 16 by 8 pixels, the same area that is rendered for the comparison.
    const Image card = colourCard();
    const Rect rect(0, 0, 16, 8);
    const std::vector<float> reference = imagetest::render(card, rect).data;
    struct Case {
        const char *name;
        QVariantMap values;
    };
    // The cubes of 17, 33 and 64 check that the look-up works beyond the default size. For the
    // unsharp mask either a zero intensity or a zero radius is enough to switch it off. In the
    // tone curve case one NaN coordinate must discard the whole point, because keeping its y of
    // 0.9 would bend the curve.
    const QList<Case> cases{
        {"CIColorControls", {}},
        {"CIExposureAdjust", {}},
        {"CIGammaAdjust", {}},
        {"CIHueAdjust", {}},
        {"CIHighlightShadowAdjust", {}},
        {"CIHighlightShadowAdjust", {{"inputRadius", 4.0}}},
        {"CIToneCurve", {}},
        {"CITemperatureAndTint", {}},
        {"CIWhitePointAdjust", {}},
        {"CIVibrance", {}},
        {"CIColorPolynomial", {}},
        {"CIColorCrossPolynomial", {}},
        {"CIColorCube", {}},
        {"CIColorCube", {{"inputCubeDimension", 17}, {"inputCubeData", identityCubeData(17)}}},
        {"CIColorCube", {{"inputCubeDimension", 33}, {"inputCubeData", identityCubeData(33)}}},
        {"CIColorCube", {{"inputCubeDimension", 64}, {"inputCubeData", identityCubeData(64)}}},
        {"CIColorMonochrome", {{"inputIntensity", 0.0}}},
        {"CISepiaTone", {{"inputIntensity", 0.0}}},
        {"CIVignette", {{"inputIntensity", 0.0}}},
        {"CIUnsharpMask", {{"inputIntensity", 0.0}}},
        {"CIUnsharpMask", {{"inputRadius", 0.0}}},
        {"CISharpenLuminance", {{"inputSharpness", 0.0}}},
        {"CINoiseReduction", {{"inputNoiseLevel", 0.0}, {"inputSharpness", 0.0}}},
        // Non-finite numbers count as the default.
        {"CIExposureAdjust", {{"inputEV", std::numeric_limits<double>::quiet_NaN()}}},
        {"CIVignette", {{"inputIntensity", std::numeric_limits<double>::infinity()}}},
        {"CIToneCurve", {{"inputPoint2", v(Vector{std::numeric_limits<double>::quiet_NaN(), 0.9})}}},
        {"CITemperatureAndTint", {{"inputNeutral", v(Vector{std::numeric_limits<double>::infinity(), 0})}}},
    };
    for (const Case &c : cases) {
        QVariantMap values = c.values;
        values.insert(QStringLiteral("inputImage"), v(card));
        const Image out = apply(QString::fromLatin1(c.name), values);
        // A null result would make the extent and the render below meaningless, so the test ends
        // here.
        ASSERT_FALSE(out.isNull()) << c.name;
        EXPECT_EQ(out.extent(), card.extent()) << c.name;
        // Allows for rounding in the filters' arithmetic, but nothing the size of a visible
        // change.
        EXPECT_LE(maxDifference(imagetest::render(out, rect).data, reference), 1e-5f) << c.name;
    }
    // Involutions: invert twice, hue by π twice.
    const Image inverted = apply("CIColorInvert", {{"inputImage", v(apply("CIColorInvert", {{"inputImage", v(card)}}))}});
    EXPECT_LE(maxDifference(imagetest::render(inverted, rect).data, reference), 1e-5f);
    const Image half = apply("CIHueAdjust", {{"inputImage", v(card)}, {"inputAngle", pi}});
    // Shows that half a turn really changes the card. Without this, a hue filter that did nothing
    // would pass the check of two half turns.
    EXPECT_GT(maxDifference(imagetest::render(half, rect).data, reference), 0.05f);
    const Image turned = apply("CIHueAdjust", {{"inputImage", v(half)}, {"inputAngle", pi}});
    EXPECT_LE(maxDifference(imagetest::render(turned, rect).data, reference), 1e-5f);
}

// Values worked by hand: output colour of a uniform input.
TEST(ColorToneBuiltins, WorkedNumbers)
{
    // Nine coefficients are given where the default has ten, and the expected values leave nothing
    // for the tenth. For a grey of 0.5 the first three act on the value and the other six on its
    // square: red is -0.05·0.5 + 0.45·0.25 = 0.0875.
    const Vector underwaterR{0.05, -0.15, 0.05, -0.2, 0.1, 0.3, -0.1, 0.25, 0.1};
    const Vector underwaterG{-0.1, -0.1, 0.5, 0.05, 0.05, 0.05, -0.1, 0.3, 0.15};
    const Vector underwaterB{0, 0, 0.5, 0, -0.15, 0, 0, 0, 0.2};
    struct Case {
        const char *name;
        QVariantMap values;
        // Both are straight colours, not premultiplied. This shows in the cases whose alpha is
        // 0.5.
        Pixel in, expected;
        float tolerance;
    };
    // Some of the sums: desaturating (0.8, 0.4, 0.2) gives the luminance 0.2126·0.8 + 0.7152·0.4 +
    // 0.0722·0.2 = 0.4706. A contrast of 2 gives (0.75 - 0.5)·2 + 0.5 = 1, one stop of exposure
    // doubles 0.25, and a power of 0.75 turns 0.5 into 0.5946. The spot colour input is exactly
    // the first default centre, so the first replacement must come out.
    const QList<Case> cases{
        {"CIColorControls", {{"inputSaturation", 0.0}}, {0.8f, 0.4f, 0.2f, 1}, {0.4706f, 0.4706f, 0.4706f, 1}, 1e-4f},
        {"CIColorControls", {{"inputContrast", 2.0}}, {0.75f, 0.75f, 0.75f, 1}, {1, 1, 1, 1}, 1e-5f},
        {"CIColorControls", {{"inputBrightness", 0.1}}, {0.3f, 0.3f, 0.3f, 1}, {0.4f, 0.4f, 0.4f, 1}, 1e-5f},
        {"CIExposureAdjust", {{"inputEV", 1.0}}, {0.25f, 0.25f, 0.25f, 1}, {0.5f, 0.5f, 0.5f, 1}, 1e-6f},
        {"CIGammaAdjust", {{"inputPower", 0.75}}, {0.5f, 0.5f, 0.5f, 1}, {0.5946f, 0.5946f, 0.5946f, 1}, 1e-4f},
        {"CIColorPolynomial", {{"inputRedCoefficients", v(Vector{0.1, 0.5, 0, 0})}}, {0.6f, 0.6f, 0.6f, 1}, {0.4f, 0.6f, 0.6f, 1}, 1e-5f},
        {"CIColorCrossPolynomial",
         {{"inputRedCoefficients", v(underwaterR)}, {"inputGreenCoefficients", v(underwaterG)}, {"inputBlueCoefficients", v(underwaterB)}},
         {0.5f, 0.5f, 0.5f, 1},
         {0.0875f, 0.275f, 0.2625f, 1},
         1e-5f},
        {"CIColorPosterize", {{"inputLevels", 2.0}}, {0.49f, 0.5f, 0.2f, 1}, {0, 1, 0, 1}, 0},
        // Fewer than two levels act as two.
        {"CIColorPosterize", {{"inputLevels", 1.0}}, {0.49f, 0.5f, 0.2f, 1}, {0, 1, 0, 1}, 0},
        {"CIColorInvert", {}, {0.2f, 0.5f, 1, 0.5f}, {0.8f, 0.5f, 0, 0.5f}, 1e-6f},
        {"CIMaximumComponent", {}, {0.2f, 0.5f, 0.1f, 1}, {0.5f, 0.5f, 0.5f, 1}, 0},
        {"CIMinimumComponent", {}, {0.2f, 0.5f, 0.1f, 1}, {0.1f, 0.1f, 0.1f, 1}, 0},
        {"CISepiaTone", {}, {1, 1, 1, 1}, {1.351f, 1.203f, 0.937f, 1}, 1e-5f},
        {"CIColorMonochrome", {{"inputColor", v(Color(1, 0.5, 0, 1))}}, {0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.25f, 0, 1}, 1e-6f},
        {"CIFalseColor", {}, {0, 0, 0, 1}, {0.3f, 0, 0, 1}, 1e-6f},
        {"CIFalseColor", {}, {1, 1, 1, 1}, {1, 0.9f, 0.8f, 1}, 1e-5f},
        {"CIWhitePointAdjust", {{"inputColor", v(Color(0.5, 1, 0.25, 1))}}, {0.8f, 0.6f, 0.4f, 1}, {0.4f, 0.6f, 0.1f, 1}, 1e-6f},
        {"CIThermal", {}, {0, 0, 0, 1}, {0, 0, 0, 1}, 1e-6f},
        {"CIThermal", {}, {1, 1, 1, 1}, {1, 1, 1, 1}, 1e-5f},
        {"CIThermal", {}, {0.6f, 0.6f, 0.6f, 1}, {1, 0, 0, 1}, 1e-4f},
        {"CIPhotoEffectMono", {}, {0.8f, 0.4f, 0.2f, 1}, {0.4706f, 0.4706f, 0.4706f, 1}, 1e-4f},
        {"CIPhotoEffectFade", {}, {0, 0, 0, 1}, {0.08f, 0.08f, 0.08f, 1}, 1e-6f},
        {"CISpotColor", {}, {0.0784f, 0.0627f, 0.0706f, 1}, {0.4392f, 0.1922f, 0.1961f, 1}, 1e-4f},
        // The cube's alpha follows the input's (entries premultiplied).
        {"CIColorCube", {}, {0.25f, 0.5f, 1, 0.5f}, {0.25f, 0.5f, 1, 0.5f}, 1e-6f},
    };
    for (const Case &c : cases) {
        QVariantMap values = c.values;
        values.insert(QStringLiteral("inputImage"), v(solid(c.in, Rect(0, 0, 4, 4))));
        // Rendered pixels are premultiplied, so the result is divided by its alpha before it meets
        // the straight expectation.
        const Pixel out = straight(pixelOf(apply(QString::fromLatin1(c.name), values), 1, 1));
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(out[k], c.expected[k], c.tolerance) << c.name << " component " << k;
    }
}

TEST(ColorToneBuiltins, OverlayBlend)
{
    const Rect rect(0, 0, 4, 4);
    const Pixel background{0.2f, 0.6f, 0.9f, 1};
    // Mid grey is neutral for overlay on both branches: 2·0.5·0.2 = 0.2 for a dark background, and
    // 1 - 2·0.5·0.4 = 0.6 for a light one.
    const Pixel same = pixelOf(apply("CIOverlayBlendMode", {{"inputImage", v(solid({0.5f, 0.5f, 0.5f, 1}, rect))},
                                                            {"inputBackgroundImage", v(solid(background, rect))}}),
                               1, 1);
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(same[k], background[k], 1e-6f);
    // White over a dark 0.25 doubles it: 2·1·0.25 = 0.5.
    const Pixel lighter = pixelOf(apply("CIOverlayBlendMode", {{"inputImage", v(solid({1, 1, 1, 1}, rect))},
                                                               {"inputBackgroundImage", v(solid({0.25f, 0.25f, 0.25f, 1}, rect))}}),
                                  1, 1);
    EXPECT_NEAR(lighter[0], 0.5f, 1e-6f);
    // Extent: the union; a missing background gives nothing.
    EXPECT_EQ(apply("CIOverlayBlendMode", {{"inputImage", v(solid({1, 1, 1, 1}, rect))},
                                           {"inputBackgroundImage", v(solid(background, Rect(2, 2, 4, 4)))}})
                  .extent(),
              Rect(0, 0, 6, 6));
    EXPECT_TRUE(apply("CIOverlayBlendMode", {{"inputImage", v(solid({1, 1, 1, 1}, rect))}}).isNull());
}

// A grey ramp 0 … 1 across 101 pixels.
Image greyRamp()
{
    // Built on the first call and kept for later ones. The kernel fills a run of s.count pixels
    // starting at column s.x, four floats for each pixel.
    static const auto kernel = ColorKernel::create(QStringLiteral("ramp"), [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            // Uses the column number itself, not the pixel centre, so column 50 holds exactly 0.5
            // and the last column, 100, holds 1.
            const float g = float(s.x + i) / 100.0f;
            s.out[4 * i] = s.out[4 * i + 1] = s.out[4 * i + 2] = g;
            s.out[4 * i + 3] = 1;
        }
    });
    return kernel->applyWithExtent(Rect(0, 0, 101, 1), {});
}

TEST(ColorToneBuiltins, ToneCurveIsMonotoneThroughItsPoints)
{
    // Given out of order: sorted by x before use.
    const QVariantMap points{{"inputPoint0", v(Vector{0.5, 0.6})}, {"inputPoint1", v(Vector{0, 0.1})},
                             {"inputPoint2", v(Vector{0.25, 0.3})}, {"inputPoint3", v(Vector{1, 0.9})},
                             {"inputPoint4", v(Vector{0.75, 0.8})}};
    // A copy, because the image and later one of the points are changed in it.
    QVariantMap values = points;
    values.insert(QStringLiteral("inputImage"), v(greyRamp()));
    const auto out = imagetest::render(apply("CIToneCurve", values), Rect(0, 0, 101, 1));
    // Column 50 carries the input 0.5, whose control point has y = 0.6. The columns at both ends
    // check the points at x = 0 and x = 1 in the same way.
    EXPECT_NEAR(out.at(50, 0)[0], 0.6f, 1e-5f);
    EXPECT_NEAR(out.at(0, 0)[0], 0.1f, 1e-6f);
    EXPECT_NEAR(out.at(100, 0)[0], 0.9f, 1e-6f);
    float previous = 0;
    for (int x = 0; x <= 100; ++x) {
        const float y = out.at(x, 0)[0];
        // The highest control point has y = 0.9, so the curve must not overshoot it between
        // points.
        EXPECT_LE(y, 0.9f + 1e-6f) << x;
        // Each value may fall below its predecessor by no more than rounding, which is what makes
        // the curve monotone.
        EXPECT_GE(y, previous - 1e-6f) << x;
        previous = y;
    }
    // Flat beyond the ends; coinciding x never divides by zero.
    values.insert(QStringLiteral("inputPoint3"), v(Vector{0.5, 0.9}));
    // Three situations in one pixel: red lies before the first point, green beyond the last, and
    // blue exactly at x = 0.5, which two points now share.
    values.insert(QStringLiteral("inputImage"), v(solid({-0.5f, 2, 0.5f, 1}, Rect(0, 0, 2, 2))));
    const Pixel p = pixelOf(apply("CIToneCurve", values), 0, 0);
    // Below the first point the curve keeps that point's y, 0.1.
    EXPECT_NEAR(p[0], 0.1f, 1e-6f);
    // No particular value is required where points coincide, just a finite one.
    EXPECT_TRUE(std::isfinite(p[1]) && std::isfinite(p[2]));
}

// A run of values through the curve (the vector code, and the rest of a run too short for
// it) gives each value's own lookup to the bit: inside, at and beyond both ends, NaN and
// infinities.
TEST(ColorToneBuiltins, ToneCurveRunsMatchTheCurveBitForBit)
{
    // The end points sit at 0.05 and 0.95, inside the tested range, so the run below crosses both
    // ends.
    const colortone::MonotoneCurve curve({{0.05, 0.1}, {0.25, 0.18}, {0.5, 0.56}, {0.75, 0.84}, {0.95, 0.9}});
    std::vector<float> values;
    // Covers about -0.04 to 1.1 in steps near 0.001. The small offset cycling with i % 7 makes the
    // spacing uneven.
    for (int i = -40; i <= 1100; ++i)
        values.push_back(float(i) / 1000.0f + 1e-4f * float(i % 7));
    // Takes each end exactly and the nearest float on its inner side, where a comparison written
    // the wrong way round would show.
    for (float special : {0.05f, 0.95f, std::nextafter(0.05f, 1.0f), std::nextafter(0.95f, 0.0f),
                          std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), -0.0f})
        values.push_back(special);
    // The full run holds 1149 values. The short ones, 13 and 7, have a different remainder for the
    // code that finishes a run.
    for (int count : {int(values.size()), 13, 7}) {
        std::vector<float> run(values.begin(), values.begin() + count);
        // apply() overwrites the run in place, so the inputs for the single look-ups are read from
        // the untouched values.
        curve.apply(run.data(), count);
        for (int i = 0; i < count; ++i) {
            const float one = curve(values[size_t(i)]);
            uint32_t a, b;
            // Compares bit patterns, because a NaN is unequal to itself as a float and -0.0 would
            // equal 0.0.
            std::memcpy(&a, &run[size_t(i)], 4);
            std::memcpy(&b, &one, 4);
            EXPECT_EQ(a, b) << "value " << values[size_t(i)] << " of a run of " << count;
        }
    }
}

// The colour controls give a pixel the same bits whether it meets the sixteen-wide code (a
// row of the card) or the one-pixel code after it (the pixel alone), with and without a
// brightness.
TEST(ColorToneBuiltins, ColourControlsGiveAPixelTheSameBitsWhereverItFallsInARun)
{
    const Image card = colourCard();
    for (const double brightness : {0.0, 0.1}) {
        // Saturation and contrast are both moved off their identity, so that real arithmetic takes
        // place whether or not a brightness is added.
        const Image out = apply("CIColorControls", {{"inputImage", v(card)},
                                                    {"inputSaturation", 1.2},
                                                    {"inputContrast", 1.1},
                                                    {"inputBrightness", brightness}});
        const auto whole = imagetest::render(out, card.extent());
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) {
                // The same output pixel is obtained twice, once from the render of the whole card
                // and once on its own, which leads it through the two code paths.
                const Pixel row = whole.at(x, y), alone = pixelOf(out, x, y);
                // A fatal check: one differing channel ends the test instead of filling the log
                // with up to 1024 messages.
                for (size_t c = 0; c < 4; ++c)
                    ASSERT_EQ(std::bit_cast<uint32_t>(row[c]), std::bit_cast<uint32_t>(alone[c]))
                        << "pixel " << x << "," << y << " channel " << c << " brightness " << brightness;
            }
    }
}

TEST(ColorToneBuiltins, TemperatureAndTintMoveGreyTheRightWay)
{
    const Image grey = solid({0.5f, 0.5f, 0.5f, 1}, Rect(0, 0, 2, 2));
    // Renders the grey with the given neutral and target and returns one pixel, which is enough
    // because the image is uniform.
    auto adapt = [&](Vector from, Vector to) {
        return pixelOf(apply("CITemperatureAndTint", {{"inputImage", v(grey)}, {"inputNeutral", v(from)}, {"inputTargetNeutral", v(to)}}),
                       0, 0);
    };
    // Moving the neutral from 4000 to 6500 must lift blue above red, and the reverse move below
    // must lift red above blue. The margin of 0.05 rules out mere rounding.
    const Pixel bluer = adapt({4000, 0}, {6500, 0});
    EXPECT_GT(bluer[2], bluer[0] + 0.05f);
    const Pixel warmer = adapt({6500, 0}, {4000, 0});
    EXPECT_GT(warmer[0], warmer[2] + 0.05f);
    // Measures how far green moves from the input's 0.5 for a tint of +50 and of -50.
    const float up = adapt({6500, 50}, {6500, 0})[1] - 0.5f, down = adapt({6500, -50}, {6500, 0})[1] - 0.5f;
    EXPECT_GT(std::fabs(up), 0.005f);
    // A negative product means that the two tints push green in opposite directions. Which of them
    // raises it is left open.
    EXPECT_LT(up * down, 0.0f);
}

TEST(ColorToneBuiltins, ColourCubeRefusesBadTables)
{
    const Image card = colourCard();
    struct Case {
        double dimension;
        QByteArray data;
    };
    QByteArray short2 = identityCubeData(2);
    // Removes one float, which leaves 124 of the 128 bytes that a dimension of 2 needs.
    short2.chop(4);
    // In turn: a dimension below 2, one above 128, a table cut short, a table of 128 bytes where a
    // dimension of 3 needs 16·27 = 432, and a dimension that is not a whole number.
    const QList<Case> cases{{1, identityCubeData(2)}, {129, identityCubeData(2)}, {2, short2}, {3, identityCubeData(2)}, {2.5, identityCubeData(2)}};
    for (const Case &c : cases)
        EXPECT_TRUE(apply("CIColorCube", {{"inputImage", v(card)}, {"inputCubeDimension", c.dimension}, {"inputCubeData", c.data}}).isNull())
            << c.dimension << " " << c.data.size();
}

// A table that moves every colour (entries premultiplied, some partly transparent) against
// a plain eight-corner trilinear look-up, for inputs inside cells, on grid points, at the
// top edge, outside [0, 1] and with partial alpha.
TEST(ColorToneBuiltins, ColourCubeInterpolatesTrilinearly)
{
    const int d = 5;
    // May start uninitialised, since the three loops write each of the 125 entries.
    QByteArray data(16 * d * d * d, Qt::Uninitialized);
    float *f = reinterpret_cast<float *>(data.data());
    for (int b = 0; b < d; ++b)
        for (int g = 0; g < d; ++g)
            for (int r = 0; r < d; ++r) {
                float *e = f + 4 * (r + d * (g + d * b));
                // Grid points whose indices add up to a multiple of 3 are half transparent, so
                // neighbouring entries differ in alpha and the interpolation of alpha is tested
                // too.
                const float a = (r + g + b) % 3 == 0 ? 0.5f : 1.0f;
                // Red depends on all three indices in a scrambled way, green rises with a square
                // and blue falls. Swapped axes or a wrong stride would therefore change the
                // result.
                e[0] = a * float((r * 7 + g * 3 + b) % 11) / 10, e[1] = a * float(g * g) / 16;
                e[2] = a * (1 - float(b) / 4), e[3] = a;
            }
    // The slow but plain calculation that the filter is measured against: find the cell, then add
    // up its eight corners by weight.
    const auto reference = [&](const Pixel &in) {
        float x[3], t[3];
        int lo[3], hi[3];
        for (int k = 0; k < 3; ++k) {
            // Clamps to [0, 1] and scales to grid units. With d = 5 an input of 0.1 becomes 0.4,
            // between points 0 and 1, with a weight of 0.4 for the upper one.
            x[k] = std::clamp(in[size_t(k)], 0.0f, 1.0f) * float(d - 1);
            // At the top edge x is 4, so both corners are point 4 and t is 0. Without the limit on
            // hi the look-up would leave the table.
            lo[k] = std::min(int(x[k]), d - 1), hi[k] = std::min(lo[k] + 1, d - 1), t[k] = x[k] - float(lo[k]);
        }
        Pixel o{0, 0, 0, 0};
        // Each bit of c picks the lower or upper corner on one axis, and the weight uses the same
        // bits. The eight weights add up to 1.
        for (int c = 0; c < 8; ++c) {
            const int r = c & 1 ? hi[0] : lo[0], g = c & 2 ? hi[1] : lo[1], b = c & 4 ? hi[2] : lo[2];
            const float w = (c & 1 ? t[0] : 1 - t[0]) * (c & 2 ? t[1] : 1 - t[1]) * (c & 4 ? t[2] : 1 - t[2]);
            for (size_t k = 0; k < 4; ++k)
                o[k] += w * f[4 * (r + d * (g + d * b)) + int(k)];
        }
        for (size_t k = 0; k < 4; ++k)
            o[k] *= in[3]; // premultiplied result
        return o;
    };
    // In order: inside a cell, exactly on grid points, the top corner, outside the range on two
    // channels, partly transparent, and close to both edges.
    const QList<Pixel> inputs{{0.1f, 0.37f, 0.82f, 1}, {0.25f, 0.5f, 0.75f, 1}, {1, 1, 1, 1},
                              {1.3f, -0.2f, 0.6f, 1},  {0.6f, 0.2f, 0.9f, 0.4f}, {0.99f, 0.01f, 0.5f, 1}};
    for (const Pixel &in : inputs) {
        const Image out = apply("CIColorCube", {{"inputImage", v(solid(in, Rect(0, 0, 4, 4)))},
                                                {"inputCubeDimension", d},
                                                {"inputCubeData", data}});
        const Pixel got = pixelOf(out, 1, 1), want = reference(in);
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(got[k], want[k], 2e-5f) << in[0] << "," << in[1] << "," << in[2] << "," << in[3] << " component " << k;
    }
}

// A NaN component reads the table's first entry, in the eight-pixel path (a row of 16) and
// in the single-pixel rest (a row of 3), for opaque and translucent tables alike: nothing is
// read outside the table.
TEST(ColorToneBuiltins, ColourCubeTakesNaNAsZero)
{
    const int d = 9;
    QByteArray translucent = identityCubeData(d);
    float *f = reinterpret_cast<float *>(translucent.data());
    // Scales alpha together with the colours, which keeps the entries premultiplied.
    for (int i = 0; i < d * d * d; ++i)
        for (int k = 0; k < 4; ++k)
            f[4 * i + k] *= 0.5f; // premultiplied: the same colours at half alpha
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN appears on all axes together, on red alone and on green alone. The finite components
    // must still be looked up normally beside it.
    const QList<Pixel> inputs{{nan, nan, nan, 1}, {nan, 0.5f, 1, 1}, {1, nan, 0.25f, 1}};
    // The opaque and the half-transparent table share the same colours, so the expected values
    // below differ just by the factor alpha.
    for (const QByteArray &table : {identityCubeData(d), translucent})
        for (const int width : {16, 3})
            for (const Pixel &in : inputs) {
                // A width of 16 is two full blocks of eight, while a width of 3 is too short for a
                // block and goes through the single-pixel code.
                const Image out = apply("CIColorCube", {{"inputImage", v(solid(in, Rect(0, 0, width, 2)))},
                                                        {"inputCubeDimension", d},
                                                        {"inputCubeData", table}});
                const float alpha = table == translucent ? 0.5f : 1.0f;
                // Reads the first and the last pixel of the row, so both blocks of the wide image
                // are covered.
                for (const int x : {0, width - 1}) {
                    const Pixel got = pixelOf(out, x, 1);
                    for (size_t k = 0; k < 3; ++k) {
                        // The identity table holds 0 at the start of each axis, so a NaN taken as
                        // zero must give exactly that channel's 0.
                        const float want = std::isnan(in[k]) ? 0.0f : in[k] * alpha;
                        EXPECT_NEAR(got[k], want, 1e-5f) << "width " << width << " component " << k;
                    }
                    EXPECT_NEAR(got[3], alpha, 1e-6f) << "width " << width;
                }
            }
}

TEST(ColorToneBuiltins, VignetteKeepsTheCentreAndDarkensCorners)
{
    // An odd size puts the centre of pixel 50 at 50.5, exactly the middle of the image.
    const Image white = solid({1, 1, 1, 1}, Rect(0, 0, 101, 101));
    const Image out = apply("CIVignette", {{"inputImage", v(white)}, {"inputIntensity", 1.0}});
    EXPECT_NEAR(pixelOf(out, 50, 50)[0], 1.0f, 1e-3f);
    // Two opposite corners are read, so a vignette that is off centre would fail at one of them.
    EXPECT_LT(pixelOf(out, 0, 0)[0], 0.05f);
    EXPECT_LT(pixelOf(out, 100, 100)[0], 0.05f);
    // Radius 0 darkens everything fully by the intensity, the centre too.
    const Image zero = apply("CIVignette", {{"inputImage", v(white)}, {"inputIntensity", 0.5}, {"inputRadius", 0.0}});
    // White darkened by an intensity of 0.5 leaves 1 - 0.5 = 0.5, here at the centre and at an
    // arbitrary pixel away from it.
    EXPECT_NEAR(pixelOf(zero, 50, 50)[0], 0.5f, 1e-6f);
    EXPECT_NEAR(pixelOf(zero, 3, 90)[0], 0.5f, 1e-6f);
}

TEST(ColorToneBuiltins, GradientsAndTheirDegenerateCases)
{
    // Radial at defaults: 0.5 grey half-way between the radii (d = 52.5).
    const Pixel mid = pixelOf(apply("CIRadialGradient", {}), 202, 150);
    EXPECT_NEAR(mid[0], 0.5f, 2e-3f);
    // A gradient has no input image to limit it, so its extent is infinite.
    EXPECT_EQ(apply("CIRadialGradient", {}).extent(), Rect::infinite());
    struct Case {
        const char *name;
        QVariantMap values;
        int x, y;
        Pixel expected;
    };
    // Linear at (49, 50): the pixel centre (49.5, 50.5) projects to 100 / 400 = 0.25 of the way,
    // so white to black gives 0.75. The smooth version eases that to 3·0.25² - 2·0.25³ = 0.15625,
    // which gives 0.84375. With a Gaussian radius of 0, just a centre at (10.5, 20.5), matching
    // the centre of pixel (10, 20), meets the first colour.
    const QList<Case> cases{
        // Equal radii: a step.
        {"CIRadialGradient", {{"inputRadius0", 20.0}, {"inputRadius1", 20.0}}, 150, 160, {1, 1, 1, 1}},
        {"CIRadialGradient", {{"inputRadius0", 20.0}, {"inputRadius1", 20.0}}, 150, 190, {0, 0, 0, 1}},
        // Coinciding points give colour 1.
        {"CILinearGradient", {{"inputPoint1", v(Vector{0, 0})}}, 0, 0, {0, 0, 0, 1}},
        {"CISmoothLinearGradient", {{"inputPoint1", v(Vector{0, 0})}}, 10, 10, {0, 0, 0, 1}},
        {"CILinearGradient", {}, 49, 50, {0.75f, 0.75f, 0.75f, 1}},
        {"CISmoothLinearGradient", {}, 49, 50, {0.84375f, 0.84375f, 0.84375f, 1}},
        {"CIGaussianGradient", {}, 150, 150, {1, 1, 1, 1}},
        // Radius 0: colour 1 everywhere off the exact centre.
        {"CIGaussianGradient", {{"inputRadius", 0.0}}, 150, 150, {0, 0, 0, 0}},
        {"CIGaussianGradient", {{"inputRadius", 0.0}}, 10, 300, {0, 0, 0, 0}},
        {"CIGaussianGradient", {{"inputRadius", 0.0}, {"inputCenter", v(Vector{10.5, 20.5})}}, 10, 20, {1, 1, 1, 1}},
        {"CIGaussianGradient", {{"inputRadius", 0.0}, {"inputCenter", v(Vector{10.5, 20.5})}}, 11, 20, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        const Pixel p = pixelOf(apply(QString::fromLatin1(c.name), c.values), c.x, c.y);
        // The tolerance covers pixel centres lying half a pixel off the gradient's centre, as in
        // the default Gaussian case.
        for (size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(p[k], c.expected[k], 2e-3f) << c.name << " at " << c.x << "," << c.y << " component " << k;
    }
}

TEST(ColorToneBuiltins, RandomImageIsStableAndUniform)
{
    const Image random = apply("CIRandomGenerator", {});
    // Starts at negative coordinates, so the generator is tested on both sides of the origin.
    const Rect rect(-100, -60, 256, 256);
    const auto first = imagetest::render(random, rect).data;
    // Renders again with one thread and strips of seven rows. A pixel must depend on its position
    // alone, not on how the work was divided.
    const auto again = imagetest::render(random, rect, imagetest::unmanaged({{"OmbrelRenderThreadCount", 1}, {"OmbrelRenderStripHeight", 7}})).data;
    EXPECT_EQ(first, again);
    // Two halves rendered separately give the same pixels.
    const auto bottom = imagetest::render(random, Rect(-100, -60, 256, 128)).data;
    // Continues at y = -60 + 128 = 68, directly after the first half, so the two blocks of rows
    // joined together must equal the full render.
    const auto top = imagetest::render(random, Rect(-100, 68, 256, 128)).data;
    std::vector<float> joined = bottom;
    joined.insert(joined.end(), top.begin(), top.end());
    EXPECT_EQ(first, joined);
    // Treats each channel separately, alpha included, since all four are expected to be random.
    for (int c = 0; c < 4; ++c) {
        double sum = 0, sum2 = 0;
        for (size_t i = size_t(c); i < first.size(); i += 4) {
            ASSERT_GE(first[i], 0.0f);
            // Values must lie in [0, 1): 0 is allowed and 1 is not.
            ASSERT_LT(first[i], 1.0f);
            sum += first[i], sum2 += double(first[i]) * first[i];
        }
        // Each channel has 256·256 = 65536 samples, so chance moves the mean by roughly 0.001,
        // well within the tolerance of 0.01.
        const double n = double(first.size() / 4), mean = sum / n;
        EXPECT_NEAR(mean, 0.5, 0.01) << c;
        // The mean of the squares less the square of the mean is the variance, which for a uniform
        // distribution on [0, 1) is 1/12, about 0.083. A constant or clustered output could have
        // the right mean but would fail here.
        EXPECT_NEAR(sum2 / n - mean * mean, 1.0 / 12, 0.005) << c;
    }
}

} // namespace builtincolortonefilterstest
