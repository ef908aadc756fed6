// The light generators, spot light and depth of field; and the attribute dictionaries of
// those and of the perspective built-ins.
#include "ColorToneTestSupport.h"

#include "platform/image/BuiltinFilters.h"
#include "platform/image/FilterRegistry.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

// Named after the file: unity builds compile it together with its neighbours.
namespace builtinlightfilterstest {

using namespace colortonetest;

namespace {

constexpr double pi = std::numbers::pi;
// Default-constructed, hence invalid: it marks an attribute the dictionary does not have. That
// differs from 0.0, which is a real limit or identity, so the two must not be swapped in the
// tables below.
const QVariant none;

// Entry for an input without a numeric range, such as an image, vector or colour. The five `none`
// arguments take the places of minimum, maximum, slider minimum, slider maximum and identity, in
// the order number() passes them.
QVariantMap input(const char *key, const char *display, const char *cls, const char *type, const QVariant &def)
{
    return entry(QString::fromLatin1(key), cls, QString::fromLatin1(type), def, none, none, none, none, none, QString::fromLatin1(display));
}

// Entry for a numeric input. `def` is a double, so a default may be written as 40, but the limits
// are QVariants and keep the type of their literal: 0.0 holds a double where 0 would hold an int.
// `identity` may be left out, because several inputs have none.
QVariantMap number(const char *key, const char *display, const char *type, double def, const QVariant &min,
                   const QVariant &max, const QVariant &sliderMin, const QVariant &sliderMax, const QVariant &identity = none)
{
    return entry(QString::fromLatin1(key), kClassNumber, QString::fromLatin1(type), def, min, max, sliderMin, sliderMax, identity,
                 QString::fromLatin1(display));
}

// One row of the expected table. `inputs` keeps the order in which the filter has to list its
// keys, so moving an entry changes what the test demands.
struct Expected {
    const char *name;
    const char *display;
    const char *category;
    QList<QVariantMap> inputs;
};

// Builds the table that AttributeDictionaries walks. Entries that recur (image, centre, colour,
// time, the four corners) are made once at the top, so a change there alters the expectation for
// several filters together.
QList<Expected> expectedFilters()
{
    const char *dist = kCIAttributeTypeDistance, *scalar = kCIAttributeTypeScalar, *pos = kCIAttributeTypePosition;
    const QVariantMap image = input("inputImage", "Image", kClassImage, kCIAttributeTypeImage, none);
    const QVariantMap centre = input("inputCenter", "Center", kClassVector, pos, v(Vector{150, 150}));
    // The generators' colour carries an empty attribute type and differs between them only in its
    // default. CISpotLight does not use this helper, since its colour has the type
    // kCIAttributeTypeOpaqueColor.
    const auto light = [](double r, double g, double b) { return input("inputColor", "Color", kClassColor, "", v(Color(r, g, b, 1))); };
    // Shared by the two generators with striations; CIStarShineGenerator has no time input.
    const QVariantMap time = number("inputTime", "Time", scalar, 0, 0.0, 1.0, 0.0, 1.0, 0.0);
    const auto corner = [pos](const char *key, const char *display, double x, double y) {
        return input(key, display, kClassVector, pos, v(Vector{x, y}));
    };
    // Image and corners as both perspective filters list them: top left, top right, bottom right,
    // bottom left. CIPerspectiveTransform uses the list as it is, CIPerspectiveCorrection appends
    // inputCrop to it.
    const QList<QVariantMap> quad{image, corner("inputTopLeft", "Top Left", 118, 484), corner("inputTopRight", "Top Right", 646, 507),
                                  corner("inputBottomRight", "Bottom Right", 548, 140),
                                  corner("inputBottomLeft", "Bottom Left", 155, 153)};
    // Default and identity are independent values here. The spot light's brightness starts at 3
    // with identity 1, and its concentration starts at 0.1 with identity 20, well past its slider
    // maximum of 1.5. A maximum of `none` beside a slider maximum means that only the slider is
    // bounded.
    return {
        {"CISunbeamsGenerator", "Sunbeams", kCICategoryGenerator,
         {centre, light(1, 0.5, 0), number("inputSunRadius", "Sun Radius", dist, 40, 0.0, none, 0.0, 800.0, 40.0),
          number("inputMaxStriationRadius", "Maximum Striation Radius", scalar, 2.58, 0.0, none, 0.0, 10.0, 2.58),
          number("inputStriationStrength", "Striation Strength", scalar, 0.5, 0.0, none, 0.0, 3.0, 0.5),
          number("inputStriationContrast", "Striation Contrast", scalar, 1.375, 0.0, none, 0.0, 5.0, 1.375), time}},
        {"CILenticularHaloGenerator", "Lenticular Halo", kCICategoryGenerator,
         {centre, light(1, 0.9, 0.8), number("inputHaloRadius", "Halo Radius", dist, 70, 0.0, none, 0.0, 1000.0),
          number("inputHaloWidth", "Halo Width", dist, 87, 0.0, none, 0.0, 300.0),
          number("inputHaloOverlap", "Halo Overlap", scalar, 0.77, 0.0, none, 0.0, 1.0),
          number("inputStriationStrength", "Striation Strength", scalar, 0.5, 0.0, none, 0.0, 3.0),
          number("inputStriationContrast", "Striation Contrast", scalar, 1, 0.0, none, 0.0, 5.0), time}},
        {"CIStarShineGenerator", "Star Shine", kCICategoryGenerator,
         {centre, light(1, 0.8, 0.6), number("inputRadius", "Radius", dist, 50, 0.0, none, 0.0, 300.0),
          number("inputCrossScale", "Cross Scale", scalar, 15, 0.0, none, 0.0, 100.0, 15.0),
          number("inputCrossAngle", "Cross Angle", kCIAttributeTypeAngle, 0.6, none, none, -pi, pi),
          number("inputCrossOpacity", "Cross Opacity", scalar, -2, -8.0, none, -8.0, 0.0, -2.0),
          number("inputCrossWidth", "Cross Width", dist, 2.5, 0.0, none, 0.5, 10.0),
          number("inputEpsilon", "Epsilon", scalar, -2, -8.0, none, -8.0, 0.0, -2.0)}},
        {"CIPerspectiveTransform", "Perspective Transform", kCICategoryGeometryAdjustment, quad},
        {"CIPerspectiveCorrection", "Perspective Correction", kCICategoryGeometryAdjustment,
         quad + QList<QVariantMap>{number("inputCrop", "Crop", kCIAttributeTypeBoolean, 1, none, none, none, none)}},
        {"CIStraightenFilter", "Straighten", kCICategoryGeometryAdjustment,
         {image, number("inputAngle", "Angle", kCIAttributeTypeAngle, 0, none, none, -pi, pi, 0.0)}},
        {"CIStretchCrop", "Stretch Crop", kCICategoryDistortionEffect,
         {image, input("inputSize", "Size", kClassVector, pos, v(Vector{1280, 720})),
          number("inputCropAmount", "Crop Amount", scalar, 0.25, 0.0, 1.0, 0.0, 1.0),
          number("inputCenterStretchAmount", "Center Stretch Amount", scalar, 0.25, 0.0, 1.0, 0.0, 1.0)}},
        {"CIDepthOfField", "Depth of Field", kCICategoryStylize,
         {image, input("inputPoint0", "Point 0", kClassVector, pos, v(Vector{0, 300})),
          input("inputPoint1", "Point 1", kClassVector, pos, v(Vector{300, 300})),
          number("inputSaturation", "Saturation", scalar, 1.5, 0.0, none, 0.0, 10.0),
          number("inputUnsharpMaskRadius", "Unsharp Mask Radius", scalar, 2.5, 0.0, none, 0.0, 10.0),
          number("inputUnsharpMaskIntensity", "Unsharp Mask Intensity", scalar, 0.5, 0.0, none, 0.0, 10.0),
          number("inputRadius", "Radius", scalar, 6, 0.0, none, 0.0, 30.0)}},
        {"CISpotLight", "Spot Light", kCICategoryStylize,
         {image, input("inputLightPosition", "Light Position", kClassVector, kCIAttributeTypePosition3, v(Vector{400, 600, 150})),
          input("inputLightPointsAt", "Light Points At", kClassVector, kCIAttributeTypePosition3, v(Vector{200, 200, 0})),
          number("inputBrightness", "Brightness", dist, 3, 0.0, none, 0.0, 10.0, 1.0),
          number("inputConcentration", "Concentration", scalar, 0.1, 0.001, none, 0.001, 1.5, 20.0),
          input("inputColor", "Color", kClassColor, kCIAttributeTypeOpaqueColor, v(Color(1, 1, 1, 1)))}},
    };
}

// Flattens a render to its floats, four per pixel, so that two renders can be compared element by
// element. Such a comparison makes sense only when both used the same rect.
std::vector<float> renderOf(const Image &image, const Rect &rect, const QVariantMap &options = imagetest::unmanaged())
{
    return imagetest::render(image, rect, options).data;
}

// Rejects NaN as well as both infinities. An empty vector passes, so callers render a rect with
// pixels in it.
bool allFinite(const std::vector<float> &data)
{
    return std::all_of(data.begin(), data.end(), [](float f) { return std::isfinite(f); });
}

// Makes a generator's image from the given inputs; those left out of `values` stay at the filter's
// defaults.
Image generated(const char *name, const QVariantMap &values = {})
{
    return apply(QString::fromLatin1(name), values);
}

} // namespace

// Every filter's categories, input keys in order, display names and every attribute value;
// a missing or extra key fails.
TEST(LightAndPerspectiveBuiltins, AttributeDictionaries)
{
    // Has to come before the loop, which looks the filters up in the registry and makes them by
    // name.
    registerBuiltinFilters();
    for (const Expected &e : expectedFilters()) {
        // The checks are the same lines for each filter, so the trace is what tells which one
        // failed.
        SCOPED_TRACE(e.name);
        const QString name = QString::fromLatin1(e.name);
        EXPECT_TRUE(FilterRegistry::filterNames(QString::fromLatin1(e.category)).contains(name));
        auto f = make(name);
        // An ASSERT, because the next line dereferences `f`. It leaves the whole test, so filters
        // further down the table are then not checked.
        ASSERT_TRUE(f);
        expectAttributes(*f, name, QString::fromLatin1(e.display), e.inputs);
    }
}

// Generators are pure functions of the position: the same bytes whatever the strips and
// threads, at their defaults and with their striations turned.
TEST(LightGenerators, SameBytesOverRendersAndTilings)
{
    // Begins at negative coordinates and contains the default centre (150, 150), so strips are cut
    // on both sides of the origin and through the light itself.
    const Rect rect(-40, -20, 420, 360);
    for (const char *name : {"CISunbeamsGenerator", "CILenticularHaloGenerator", "CIStarShineGenerator"}) {
        SCOPED_TRACE(name);
        const Image out = generated(name);
        // An infinite extent cannot be rendered as a whole, which is why these tests name a rect
        // for each render.
        EXPECT_TRUE(out.extent().isInfinite());
        // The reference, rendered with the default options; the renders below have to reproduce it
        // bit for bit.
        const std::vector<float> first = renderOf(out, rect);
        EXPECT_TRUE(allFinite(first));
        // Without this a generator that drew nothing would pass, as blank images are equal however
        // they are cut.
        EXPECT_GT(*std::max_element(first.begin(), first.end()), 0.5f);
        // The rect is 360 rows high: strips of 7 leave 3 rows over and strips of 64 leave 40, so a
        // short last strip is tried too, and strips of 1 make each row a separate piece.
        for (int strip : {1, 7, 64}) {
            const std::vector<float> again =
                renderOf(out, rect, imagetest::unmanaged({{"OmbrelRenderStripHeight", strip}, {"OmbrelRenderThreadCount", 3}}));
            // memcmp compares the bits, which is stricter than == on floats: 0.0 and −0.0 count as
            // different. The byte count comes from `first`, so `again` must cover the same rect.
            EXPECT_EQ(std::memcmp(again.data(), first.data(), first.size() * sizeof(float)), 0) << strip;
        }
        // A second filter made from the same values draws the same.
        EXPECT_EQ(renderOf(generated(name), rect), first);
    }
}

TEST(LightGenerators, BrightestInTheLightsColourAtTheCentre)
{
    // A whole-numbered centre lies on the corner between four pixels. Pixel (59, 39) has its own
    // centre at (59.5, 39.5), about 0.71 away, so the checks below allow a small tolerance.
    const Vector c{60, 40};
    for (const char *name : {"CISunbeamsGenerator", "CILenticularHaloGenerator", "CIStarShineGenerator"}) {
        SCOPED_TRACE(name);
        // Three different channels and an alpha of 0.5 show up both swapped channels and a mistake
        // in premultiplying, which an opaque or grey light would hide.
        const Image out = generated(name, {{"inputCenter", v(c)}, {"inputColor", v(Color(0.2, 0.4, 0.8, 0.5))}});
        // The pixel whose centre is nearest the light's centre: the colour at full strength.
        const Pixel centre = pixelOf(out, 59, 39);
        EXPECT_NEAR(centre[3], 0.5f, 0.02f);
        // Rendered pixels are premultiplied: red 0.2 at alpha 0.5 is stored as about 0.1. The
        // colour has to be divided by alpha again before it can be compared with the input.
        const Pixel s = straight(centre);
        EXPECT_NEAR(s[0], 0.2f, 0.01f);
        EXPECT_NEAR(s[1], 0.4f, 0.01f);
        EXPECT_NEAR(s[2], 0.8f, 0.01f);
        // Far beyond every reach: nothing.
        EXPECT_EQ(pixelOf(out, 3000, -2000), (Pixel{0, 0, 0, 0}));
    }
}

TEST(LightGenerators, StriationsTurnWithTimeOncePerUnit)
{
    // CIStarShineGenerator is left out because it has no inputTime.
    for (const char *name : {"CISunbeamsGenerator", "CILenticularHaloGenerator"}) {
        SCOPED_TRACE(name);
        const Rect rect(20, 20, 260, 260);
        // Renders the generator at time `t` with its other inputs at their defaults, so time is
        // the one thing that differs between two results.
        const auto at = [&](double t) { return renderOf(generated(name, {{"inputTime", t}}), rect); };
        const std::vector<float> quarter = at(0.25);
        // Shows that time has a visible effect at all; otherwise the two comparisons below would
        // hold for a picture that never moves.
        EXPECT_GT(maxDifference(quarter, at(0)), 0.05f);
        // 1.25 and −0.75 both lie a whole unit from 0.25 and outside the input's range of 0 to 1.
        // They must wrap round to the same picture: clamped, they would become 1 and 0 and differ
        // from it. The tolerance allows for rounding in the wrapped phase.
        EXPECT_LE(maxDifference(quarter, at(1.25)), 1e-6f);
        EXPECT_LE(maxDifference(quarter, at(-0.75)), 1e-6f);
    }
}

TEST(LightGenerators, HaloRingsPartByOneMinusOverlap)
{
    // Along a ray from the centre, where each channel peaks (a wide halo, so the small glow
    // at its centre has faded by the rings).
    const auto peaks = [](double overlap) {
        // Striations are switched off so that the brightness along the ray depends on the ring
        // alone; their streaks could move a peak. A white light gives the three channels equal
        // strength.
        const Image out = generated("CILenticularHaloGenerator", {{"inputCenter", v(Vector{0, 0})}, {"inputColor", v(Color(1, 1, 1, 1))},
                                                                  {"inputHaloRadius", 200.0}, {"inputHaloWidth", 40.0},
                                                                  {"inputStriationStrength", 0.0}, {"inputHaloOverlap", overlap}});
        // One row of pixels from the centre outwards along x, its pixel centres half a pixel above
        // the ray itself.
        const auto row = imagetest::render(out, Rect(0, 0, 300, 1));
        // The search starts at 150 to keep the glow at the centre out of it, and ends at 300,
        // which leaves room on both sides of the ring at 200. With a strict comparison the
        // innermost of equal maxima wins.
        std::array<int, 3> at{150, 150, 150};
        for (size_t k = 0; k < 3; ++k)
            for (int x = 150; x < 300; ++x)
                if (row.at(x, 0)[k] > row.at(at[k], 0)[k])
                    at[k] = x;
        // Pixel indices in the order red, green, blue; the radius belonging to an index is that
        // index + 0.5.
        return at;
    };
    // Overlap 1 makes the offset (1 − 1) · 40 = 0, so the three channels must peak at the same
    // pixel.
    const auto together = peaks(1);
    EXPECT_EQ(together[0], together[1]);
    EXPECT_EQ(together[2], together[1]);
    // Green marks the halo radius itself. Index 199 or 200 stands for a radius of 199.5 or 200.5,
    // both within the tolerance around 200.
    EXPECT_NEAR(together[1] + 0.5, 200, 1);
    // 0.5 · 40 apart: red outside, blue inside.
    const auto apart = peaks(0.5);
    EXPECT_NEAR(apart[0] - apart[1], 20, 1);
    EXPECT_NEAR(apart[1] - apart[2], 20, 1);
}

TEST(LightGenerators, StarSpikesLieAtTheCrossAngles)
{
    // Not a multiple of a quarter turn, so spikes drawn along the axes regardless of the angle
    // would fail.
    const double angle = 0.3;
    // Cross scale stays at its default 15, so with radius 10 the spikes reach 15 · 10 = 150.
    // Samples at 40 are well inside that, and the last one, at 160, is beyond it.
    const Image out = generated("CIStarShineGenerator", {{"inputCenter", v(Vector{0, 0})}, {"inputCrossAngle", angle},
                                                         {"inputRadius", 10.0}, {"inputCrossOpacity", -1.0}});
    // Alpha of the pixel that contains the point at angle `a` and distance `d` from the centre.
    // floor is needed for negative coordinates: at angle 0.3 + π and distance 40, x is −38.2,
    // which lies in pixel −39, while a plain cast to int would give −38.
    const auto brightness = [&](double a, double d) {
        return pixelOf(out, int(std::floor(d * std::cos(a))), int(std::floor(d * std::sin(a))))[3];
    };
    // The four arms of the cross, a quarter turn apart.
    for (double a : {angle, angle + pi / 2, angle + pi, angle - pi / 2}) {
        EXPECT_GT(brightness(a, 40), 0.05f) << a;
        // An eighth of a turn further is midway between two arms. Darkness there at the same
        // distance proves that the light measured above comes from the spike, not from the round
        // glow.
        EXPECT_LT(brightness(a + pi / 4, 40), 1e-4f) << a;
    }
    // Gone past crossScale · radius.
    EXPECT_EQ(brightness(angle, 160), 0.0f);
}

TEST(LightGenerators, ExtremeStoredValuesStayFinite)
{
    // 1e30 still fits in a float but its square does not, so a squared distance or a product can
    // overflow even though the input itself is finite.
    const double huge = 1e30, inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char *name;
        QVariantMap values;
    };
    // These lie outside the ranges in the attribute dictionaries and are set all the same. Zero
    // radii and widths threaten a division, huge values of either sign an exponent or a phase, and
    // infinity any difference of two terms.
    const QList<Case> cases{
        {"CISunbeamsGenerator", {{"inputSunRadius", 0.0}}},
        {"CISunbeamsGenerator", {{"inputSunRadius", -5.0}, {"inputMaxStriationRadius", huge}}},
        {"CISunbeamsGenerator", {{"inputSunRadius", huge}, {"inputStriationContrast", huge}, {"inputTime", huge}}},
        {"CILenticularHaloGenerator", {{"inputHaloRadius", 0.0}, {"inputHaloWidth", 0.0}}},
        {"CILenticularHaloGenerator", {{"inputHaloOverlap", -huge}, {"inputStriationStrength", huge}}},
        {"CIStarShineGenerator", {{"inputRadius", 0.0}}},
        {"CIStarShineGenerator", {{"inputCrossOpacity", huge}, {"inputEpsilon", -huge}, {"inputCrossWidth", 0.0}}},
        {"CIStarShineGenerator", {{"inputCrossOpacity", -huge}, {"inputEpsilon", huge}, {"inputCrossScale", huge}}},
        {"CIStarShineGenerator", {{"inputRadius", inf}}},
    };
    for (const Case &c : cases) {
        // The rect is centred on the default centre (150, 150), so it holds the pixels nearest to
        // distance zero, where a vanishing radius matters most.
        const std::vector<float> data = renderOf(generated(c.name, c.values), Rect(100, 100, 100, 100));
        EXPECT_TRUE(allFinite(data)) << c.name << " " << QStringList(c.values.keys()).join(' ').toStdString();
    }
}

// colour · brightness · L̂z · max(0, −L̂·D̂)^(1/concentration), alpha kept.
TEST(SpotLight, LightsByTheFormula)
{
    // Unequal channels and an alpha below 1, so that the checks can tell the channels apart and
    // see whether the light is applied to the premultiplied colour.
    const Image grey = solid({0.5f, 0.25f, 1, 0.8f}, Rect(0, 0, 64, 64));
    const Vector light{10, 20, 30}, target{40, 10, 0};
    // Concentration 0.5 gives the exponent 1 / 0.5 = 2, so the expected value can be written as
    // `cone * cone`.
    const Image out = apply("CISpotLight", {{"inputImage", v(grey)}, {"inputLightPosition", v(light)}, {"inputLightPointsAt", v(target)},
                                            {"inputBrightness", 2.0}, {"inputConcentration", 0.5},
                                            {"inputColor", v(Color(1, 0.5, 0.25, 1))}});
    EXPECT_EQ(out.extent(), grey.extent());
    // Near the target, under the light, and two places further out where the cone has become weak.
    // At (0, 63) it is still above zero, about 0.08, so the formula is tested there and not its
    // clip.
    for (const auto &[x, y] : {std::pair{35, 12}, std::pair{10, 20}, std::pair{50, 50}, std::pair{0, 63}}) {
        // L runs from the pixel's centre on the plane z = 0 up to the light; hence the 0.5 on x
        // and y.
        const double lx = 10 - (x + 0.5), ly = 20 - (y + 0.5), lz = 30;
        const double len = std::sqrt(lx * lx + ly * ly + lz * lz);
        // D runs from the light to its target: (40, 10, 0) − (10, 20, 30) = (30, −10, −30). It is
        // the same for all pixels.
        const double dx = 30, dy = -10, dz = -30, dlen = std::sqrt(dx * dx + dy * dy + dz * dz);
        // L points towards the light and D away from it, so their product is negative for lit
        // pixels and the sign is turned. What lies behind the light gives a negative value and is
        // cut to 0 before the power.
        const double cone = std::max(0.0, -(lx * dx + ly * dy + lz * dz) / (len * dlen));
        // For pixel (10, 20): L = (−0.5, −0.5, 30), the cone is 910 / (30.01 · 43.59) ≈ 0.696, and
        // k ≈ 2 · 1.0 · 0.484 ≈ 0.968. At (35, 12) k is about 1.48, so the factor may exceed 1.
        const double k = 2 * lz / len * cone * cone;
        const Pixel p = pixelOf(out, x, y);
        // Input colour · alpha 0.8 · light colour · k. For pixel (10, 20) red is 0.5 · 0.8 · 1 ·
        // 0.968 ≈ 0.387.
        EXPECT_NEAR(p[0], 0.5 * 0.8 * k, 1e-4) << x << "," << y;
        EXPECT_NEAR(p[1], 0.25 * 0.8 * 0.5 * k, 1e-4) << x << "," << y;
        EXPECT_NEAR(p[2], 0.8 * 0.25 * k, 1e-4) << x << "," << y;
        EXPECT_FLOAT_EQ(p[3], 0.8f);
    }
}

TEST(SpotLight, DegenerateValuesStayFinite)
{
    const Image grey = solid({0.5f, 0.5f, 0.5f, 1}, Rect(0, 0, 32, 32));
    // In turn: an exponent of 1/0, a negative exponent, a light sitting on its own target so that
    // D has no length, a light exactly on the centre of pixel (16, 16) so that L has no length
    // there, and coordinates whose squares leave the float range.
    const QList<QVariantMap> cases{
        {{"inputConcentration", 0.0}},
        {{"inputConcentration", -1.0}},
        {{"inputLightPosition", v(Vector{16, 16, 10})}, {"inputLightPointsAt", v(Vector{16, 16, 10})}},
        {{"inputLightPosition", v(Vector{16.5, 16.5, 0})}},
        {{"inputLightPosition", v(Vector{1e30, -1e30, 1e30})}, {"inputBrightness", 1e30}},
    };
    // Taken by value because the image is inserted into each map.
    for (QVariantMap values : cases) {
        values.insert(QStringLiteral("inputImage"), v(grey));
        EXPECT_TRUE(allFinite(renderOf(apply("CISpotLight", values), Rect(0, 0, 32, 32))));
    }
    // A light below the image lights nothing; it never darkens below black.
    const Pixel below = pixelOf(apply("CISpotLight", {{"inputImage", v(grey)}, {"inputLightPosition", v(Vector{16, 16, -50})},
                                                      {"inputLightPointsAt", v(Vector{16, 16, -100})}}),
                                16, 16);
    // Here L and D both point down the z axis, so −L̂·D̂ is close to −1 and the cone is cut to 0.
    // Alpha stays 1: the pixel is black, not transparent.
    EXPECT_EQ(below, (Pixel{0, 0, 0, 1}));
}

namespace {

// Opaque stripes one pixel wide: sharp detail for the blur and the unsharp mask to change.
Image stripes(const Rect &extent)
{
    // Static, so one kernel serves all calls. That is possible because the lambda captures nothing
    // and takes the position from the span.
    static const auto kernel = ColorKernel::create(QStringLiteral("stripes"), [](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            // The parity comes from the absolute x, not from the index within the span; otherwise
            // the stripes would shift wherever a render starts a new span.
            const float c = ((s.x + i) & 1) ? 0.8f : 0.2f;
            // Red and blue alternate in opposite phase while green stays at 0.5, so neighbouring
            // pixels differ in hue and the saturation step has something to change.
            s.out[4 * i] = c, s.out[4 * i + 1] = 0.5f, s.out[4 * i + 2] = 1 - c, s.out[4 * i + 3] = 1;
        }
    });
    return kernel->applyWithExtent(extent, {});
}

} // namespace

// Sharp on the line through the points, the Gaussian a quarter of the shorter side away.
TEST(DepthOfField, SharpOnTheLineBlurredAwayFromIt)
{
    // The shorter side is 80, which puts the fully blurred zone 80 / 4 = 20 pixels from the line.
    const Rect extent(0, 0, 120, 80);
    const Image in = stripes(extent);
    // y = 10.5 runs through the pixel centres of row 10, so that row is at distance 0 exactly. The
    // second point is at x = 100, yet x = 119 is checked as well: focus follows the whole line,
    // not just the stretch between the points.
    const QVariantMap values{{"inputImage", v(in)}, {"inputPoint0", v(Vector{0, 10.5})}, {"inputPoint1", v(Vector{100, 10.5})}};
    const auto out = imagetest::render(apply("CIDepthOfField", values), extent);
    // The expected sharp picture is built from other built-ins in this order: saturation 1.5, the
    // filter's default, then the unsharp mask. The mask runs at its own defaults, so the check
    // depends on those matching the 2.5 and 0.5 that CIDepthOfField uses.
    const Image saturated = apply("CIColorControls", {{"inputImage", v(in)}, {"inputSaturation", 1.5}});
    const auto sharp = imagetest::render(apply("CIUnsharpMask", {{"inputImage", v(saturated)}}), extent);
    // Clamping first repeats the border pixels outwards, so the blur mixes in no transparency at
    // the edges. The 6 is the default inputRadius.
    const auto blurred = imagetest::render(in.imageByClampingToExtent().imageByApplyingGaussianBlur(6), extent);
    // Both outer columns and two inner ones, with even and odd x, so both colours of stripe are
    // compared.
    for (int x : {0, 31, 60, 119}) {
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(out.at(x, 10)[k], sharp.at(x, 10)[k], 1e-5f) << x;
            // 20 px (a quarter of 80) and more away: blurred.
            EXPECT_NEAR(out.at(x, 31)[k], blurred.at(x, 31)[k], 1e-5f) << x;
            EXPECT_NEAR(out.at(x, 79)[k], blurred.at(x, 79)[k], 1e-5f) << x;
        }
        // Between: a mix of the two.
        const float mid = out.at(x, 20)[0];
        // Row 20 has its centre at 20.5, 10 pixels from the line and halfway to the full blur.
        // Which picture is brighter there depends on the stripe, hence min and max.
        EXPECT_GT(mid, std::min(sharp.at(x, 20)[0], blurred.at(x, 20)[0]) - 1e-5f);
        EXPECT_LT(mid, std::max(sharp.at(x, 20)[0], blurred.at(x, 20)[0]) + 1e-5f);
    }
    // The blur reaches no further than the input, and its edge does not darken.
    const Image image = apply("CIDepthOfField", values);
    EXPECT_EQ(image.extent(), extent);
    // An unclamped blur would take in transparent surroundings and bring alpha in this corner
    // below 1.
    EXPECT_NEAR(out.at(0, 79)[3], 1.0f, 1e-5f);
    // Strips far from the line skip the sharp picture: the same bits however it is cut.
    for (int strip : {1, 9}) {
        const auto again = renderOf(image, extent, imagetest::unmanaged({{"OmbrelRenderStripHeight", strip}}));
        // `out` was rendered with the default options over the same extent, so it serves as the
        // reference.
        EXPECT_EQ(std::memcmp(again.data(), out.data.data(), again.size() * sizeof(float)), 0) << strip;
    }
}

TEST(DepthOfField, EqualPointsFocusOnAPointAndNeutralValuesChangeNothing)
{
    const Rect extent(0, 0, 120, 80);
    const Image in = stripes(extent);
    // The point is the centre of pixel (60, 40). Saturation 1 and mask intensity 0 make the sharp
    // picture equal to the input, which leaves the blur as the only change.
    const auto out = imagetest::render(apply("CIDepthOfField", {{"inputImage", v(in)}, {"inputPoint0", v(Vector{60.5, 40.5})},
                                                                {"inputPoint1", v(Vector{60.5, 40.5})}, {"inputSaturation", 1.0},
                                                                {"inputUnsharpMaskIntensity", 0.0}}),
                                       extent);
    const auto original = imagetest::render(in, extent);
    const auto blurred = imagetest::render(in.imageByClampingToExtent().imageByApplyingGaussianBlur(6), extent);
    // Compared exactly: at distance 0 no part of the blurred picture may be mixed in.
    EXPECT_EQ(out.at(60, 40), original.at(60, 40));
    EXPECT_NEAR(out.at(60, 10)[0], blurred.at(60, 10)[0], 1e-5f); // 30 px away along the column
    EXPECT_NEAR(out.at(20, 40)[0], blurred.at(20, 40)[0], 1e-5f); // 40 px away along the row
    // With radius 0 as well, none of the three steps has an effect.
    const Image same = apply("CIDepthOfField", {{"inputImage", v(in)}, {"inputSaturation", 1.0}, {"inputUnsharpMaskIntensity", 0.0},
                                                {"inputRadius", 0.0}});
    // This compares the images themselves, not rendered pixels: with nothing to do, the filter is
    // to give back its input.
    EXPECT_EQ(same, in);
    // Capped radii and infinite inputs stay finite and bounded.
    const Image wild = apply("CIDepthOfField", {{"inputImage", v(in)}, {"inputRadius", 1e12}, {"inputUnsharpMaskRadius", 1e12}});
    // A huge radius must not enlarge the result either.
    EXPECT_EQ(wild.extent(), extent);
    // A plain colour has no bounds and so no shorter side to take a quarter of. The values only
    // have to be finite.
    const Image infinite = apply("CIDepthOfField", {{"inputImage", v(Image::imageWithColor(Color(0.5, 0.5, 0.5, 1)))}});
    EXPECT_TRUE(allFinite(renderOf(infinite, Rect(0, 0, 16, 16))));
}

} // namespace builtinlightfilterstest
