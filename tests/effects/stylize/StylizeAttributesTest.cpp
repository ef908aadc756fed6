// The input lists and attribute dictionaries of the 28 stylize, light and generator
// effects, as one table: each class's keys in panel order and every entry of its
// dictionary, built here from the numbers the panels must show (and, where a class starts
// from a built-in's dictionary, from that built-in with the class's changes). A missing or
// an extra entry fails, and numbers compare exactly, so single and double precision are told
// apart.

#include "StylizeTestSupport.h"

#include "platform/foundation/SinglePrecision.h"
#include "platform/image/FilterRegistry.h"

#include <optional>

namespace stylizeattributestest {
namespace {

using stylizetest::made;
using Opt = std::optional<double>;
// In the table this marks an attribute that must be absent: dictionary() leaves it out, and
// expectSame() then reports it as extra if the effect publishes it.
constexpr Opt none = std::nullopt;

// One numeric input as its panel shows it. Rows fill the fields by position, so their order is
// part of the table's format: {"inputTime", "Time", 0, 10, 0, 10, 0.5, none} reads as limits 0 to
// 10, slider 0 to 10, default 0.5 and no identity. Inserting a field in the middle would silently
// shift the numbers of the rows below.
struct Number
{
    const char *key, *display;
    // Each bound is optional by itself. The film grain's vignette intensity has a minimum of 0 and
    // no maximum, yet its slider still runs from 0 to 10.
    Opt min, max, sliderMin, sliderMax;
    // The default is the one number that is not optional, so each numeric entry has one.
    double value;
    // The identity is kept apart from the default because many inputs publish a default and no
    // identity, such as the repeat counts with a minimum of 1.
    Opt identity;
    const char *type = kCIAttributeTypeScalar;
    // Null means that the entry carries no group key at all, which differs from an empty group
    // name when the maps are compared.
    const char *group = nullptr;
};

// One colour input. The components are doubles, so a number written as 0.414f in the table is
// rounded to single precision first and keeps that rounding when widened; dropping the suffix
// would change the expected colour.
struct Colour
{
    const char *key, *display;
    double r, g, b;
};

// Everything expected of one class. The two display names are separate because they are read from
// different places: the registry's answer is held against `display`, the effect's own dictionary
// against `attributeDisplay`. They differ for PointillizeFilter, whose dictionary name ends in a
// space.
struct Row
{
    const char *className, *display, *attributeDisplay;
    // The keys are written out and not derived from the numbers and colours below, since some
    // belong to entries that come from a built-in, and since their order is checked too.
    QStringList keys;
    // The empty initialisers from here on let a row stop early; a row that needs a later field
    // must still fill the ones before it, with {} where they are empty.
    QList<Number> numbers{};
    QList<Colour> colours{};
    // Where the dictionary starts as a built-in's, with entries removed and others copied
    // with another default.
    const char *builtin = nullptr;
    // Keys taken out of the built-in's dictionary before the row's own entries go in, so a key may
    // stand both here and in `numbers`, as inputAngle does for MotionBlur.
    QStringList removed{};
    // Changes the default alone; the bounds, type and names of the entry stay the built-in's.
    QList<std::pair<const char *, double>> newDefaults{};
};

// Builds the entry of a numeric input: five attributes that are always there, then the optional
// ones. For SoftNoiseFilter's inputNoise that gives minimum 0.1, maximum 1, the same two for the
// slider, default 0.2 and identity 0.2, with no group.
QVariantMap dictionary(const Number &n)
{
    QVariantMap m{{kCIAttributeName, QString::fromLatin1(n.key)},
                  {kCIAttributeClass, QString::fromLatin1(kClassNumber)},
                  {kCIAttributeType, QString::fromLatin1(n.type)},
                  {kCIAttributeDefault, n.value},
                  {kCIAttributeDisplayName, QString::fromUtf8(n.display)}};
    // Pairing each optional with its attribute key lets one loop decide on presence for all five.
    const std::pair<const char *, Opt> bounds[] = {{kCIAttributeMin, n.min},
                                                   {kCIAttributeMax, n.max},
                                                   {kCIAttributeSliderMin, n.sliderMin},
                                                   {kCIAttributeSliderMax, n.sliderMax},
                                                   {kCIAttributeIdentity, n.identity}};
    // The test below asks whether the optional holds a number, not whether that number is
    // non-zero, so a minimum of 0 is inserted. An empty one must add no key, because a key with an
    // invalid value would still count as present in the comparison.
    for (const auto &[key, value] : bounds)
        if (value)
            m.insert(key, *value);
    if (n.group)
        m.insert(kParameterGroup, QString::fromUtf8(n.group));
    return m;
}

// A colour's entry has no bounds, identity or group, and its alpha is fixed at 1 to go with the
// opaque colour type. The default is wrapped as a Color, the type by which expectSame() picks its
// colour comparison.
QVariantMap dictionary(const Colour &c)
{
    return {{kCIAttributeName, QString::fromLatin1(c.key)},
            {kCIAttributeClass, QString::fromLatin1(kClassColor)},
            {kCIAttributeType, QString::fromLatin1(kCIAttributeTypeOpaqueColor)},
            {kCIAttributeDefault, QVariant::fromValue(Color(c.r, c.g, c.b, 1))},
            {kCIAttributeDisplayName, QString::fromUtf8(c.display)}};
}

// Assembles the whole dictionary of one class, with later steps winning over earlier ones.
// LineScreenFilter starts as CILineScreen, loses inputCenter and inputAngle, has the defaults of
// inputWidth and inputSharpness set to 10 and 0, gains its own angle with default 90, and last
// takes its own two names.
QVariantMap expectedAttributes(const Row &row)
{
    QVariantMap m;
    if (row.builtin) {
        // The attributes are read from a live built-in, so entries the class leaves unchanged are
        // expected to follow the platform's filter and need no numbers in the table.
        m = Filter::filterWithName(QString::fromLatin1(row.builtin))->attributes();
        for (const QString &key : row.removed)
            m.remove(key);
        for (const auto &[key, value] : row.newDefaults) {
            // toMap() returns a copy, so the changed entry has to be inserted again to reach the
            // outer map.
            QVariantMap entry = m.value(QLatin1String(key)).toMap();
            entry.insert(kCIAttributeDefault, value);
            m.insert(QLatin1String(key), entry);
        }
    }
    // An insert replaces an entry as a whole. Where the built-in has an input of the same key,
    // none of its bounds or names are left behind.
    for (const Number &n : row.numbers)
        m.insert(QLatin1String(n.key), dictionary(n));
    for (const Colour &c : row.colours)
        m.insert(QLatin1String(c.key), dictionary(c));
    // The names go in last so that they replace those brought along from the built-in: GloomFilter
    // must publish its own class name and not CIGloom.
    m.insert(kCIAttributeFilterName, QString::fromLatin1(row.className));
    m.insert(kCIAttributeFilterDisplayName, QString::fromUtf8(row.attributeDisplay));
    return m;
}

// Groups the numeric types so that an integer 1 and a double 1.0 count as the same value. Strings
// and booleans are not in the list, so a text "1" in place of a number fails.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// Every key of both maps, values compared exactly (numbers by value, colours by component).
void expectSame(const QVariantMap &actual, const QVariantMap &expected, const QString &where)
{
    // The union of both key lists finds differences in either direction. A key found in both would
    // otherwise be compared twice and fail twice.
    QStringList keys = actual.keys() + expected.keys();
    keys.removeDuplicates();
    for (const QString &key : std::as_const(keys)) {
        // The path grows with each level of nesting, from the class to the input to the attribute,
        // so a failure message points at a single entry.
        const QString at = where + QLatin1Char('.') + key;
        // The key came from at least one of the maps, so when it is not in both, asking `actual`
        // alone tells extra from missing. Going on to the next key avoids a second failure for the
        // same entry.
        if (!actual.contains(key) || !expected.contains(key)) {
            ADD_FAILURE() << at.toStdString() << (actual.contains(key) ? " is extra" : " is missing");
            continue;
        }
        const QVariant a = actual.value(key), e = expected.value(key);
        // The expected value's type chooses the comparison. If the actual value is not a map,
        // toMap() gives an empty one, and each expected entry is then reported as missing.
        if (e.typeId() == QMetaType::QVariantMap)
            expectSame(a.toMap(), e.toMap(), at);
        else if (isNumber(e))
            EXPECT_TRUE(isNumber(a) && a.toDouble() == e.toDouble())
                << at.toStdString() << ": " << a.toString().toStdString() << " != " << qPrintable(e.toString());
        else if (e.userType() == qMetaTypeId<Color>())
            EXPECT_TRUE(a.userType() == qMetaTypeId<Color>() && a.value<Color>() == e.value<Color>()) << at.toStdString();
        else
            EXPECT_EQ(a, e) << at.toStdString();
    }
}

// A short name for the type column of the table, where most numbers rely on the scalar default.
const char *const angle = kCIAttributeTypeAngle;

// The six inputs of the live animation, shared by the three light generators.
QList<Number> liveAnimation()
{
    // Each line gives minimum, maximum, slider range, default and identity: the circle radius runs
    // from 0 to 0.5 with 0.25 for both of the last two. The repeat count spells out the scalar
    // type only because the group comes after it.
    return {{"inputCircleStart", "Circle Start Point", 0, 360, 0, 360, 0, 0, angle},
            {"inputCircleRadius", "Circle Radius", 0, 0.5, 0, 0.5, 0.25, 0.25},
            {"inputLiveAnimationDuration", "Live duration", 0, 1000, 0, 1000, 5, 5},
            {"inputAcceleration", "Acceleration", 0, 1, 0, 1, 0, 0},
            {"inputSpeed", "Speed", 0, 1, 0, 1, 0.1, 0.1},
            {"inputRepeat", "Repeat", 0, 1000, 0, 1000, 1, 1, kCIAttributeTypeScalar, "Animation"}};
}

// Adds the radius that the three generators have in common. For the star it takes the place of the
// built-in's own inputRadius entry; the other two built-ins call theirs inputSunRadius and
// inputHaloRadius, so those stay beside it.
QList<Number> generatorInputs()
{
    QList<Number> list = liveAnimation();
    // The lower bound is 0.1 in single precision, about 0.1000000015 as a double. Writing a plain
    // 0.1 here would fail the exact comparison.
    list.append({"inputRadius", "Radius", double(0.1f), 0.5, double(0.1f), 0.5, 0.25, 0.25});
    return list;
}

// The animation keys come first and the generator's own follow, as in the published order. The
// list repeats the keys of liveAnimation(), so a change to one needs the same change in the other.
QStringList generatorKeys(const QStringList &own)
{
    return QStringList{"inputCircleStart", "inputCircleRadius", "inputLiveAnimationDuration", "inputAcceleration",
                       "inputSpeed", "inputRepeat"}
           + own;
}

// An angle in degrees that serves as both default and identity: the line screen passes 90 and gets
// 90 for the two.
Number ownAngle(double value = 0) { return {"inputAngle", "Angle", 0, 360, 0, 360, value, value, angle}; }

// The table itself, one row for each class. The order of the rows does not matter, but within a
// row the position of each field does. A row without a built-in must list all its inputs as
// numbers or colours, while one with a built-in lists just what differs from it.
QList<Row> rows()
{
    // The inputs that the patterned effects drop from their built-in's dictionary. Rows using the
    // second list add an angle of their own again through ownAngle().
    const QStringList centre{"inputCenter"}, centreAndAngle{"inputCenter", "inputAngle"};
    return {
        {"Sunbeams", "Sunbeams", "Sunbeams",
         generatorKeys({"inputTime", "inputStriationContrast", "inputStriationStrength", "inputMaxStriationRadius",
                        "inputRadius", "inputColor"}),
         generatorInputs(), {}, "CISunbeamsGenerator", centre},
        {"LenticularHalo", "Lens Flare", "Lens Flare",
         generatorKeys({"inputTime", "inputStriationContrast", "inputStriationStrength", "inputHaloOverlap",
                        "inputHaloWidth", "inputRadius", "inputColor"}),
         generatorInputs(), {}, "CILenticularHaloGenerator", centre},
        {"StarShine", "Star Shine", "Star Shine",
         generatorKeys({"inputEpsilon", "inputCrossWidth", "inputCrossOpacity", "inputCrossAngle", "inputCrossScale",
                        "inputRadius", "inputColor"}),
         generatorInputs(), {}, "CIStarShineGenerator", centre},
        {"DepthOfFieldFilter", "Depth of Field", "Depth of Field",
         {"inputSaturation", "inputUnsharpMaskRadius", "inputUnsharpMaskIntensity", "inputFilterRadius", "inputRotation"},
         {{"inputSaturation", "Saturation", 0, 10, 0, 10, 1.5, 1.5},
          {"inputUnsharpMaskRadius", "Unsharp Mask Radius", 0, 10, 0, 10, 2.5, 2.5},
          {"inputUnsharpMaskIntensity", "Unsharp Mask Intensity", 0, 10, 0, 10, 0.5, 0.5},
          {"inputFilterRadius", "Blur", 0, 30, 0, 30, 6, 6},
          {"inputRotation", "Rotation", 0, 360, 0, 360, 0, 0, angle}}},
        {"TiltShiftFilter", "Tilt-Shift", "Tilt-Shift",
         {"inputBottomRadius", "inputTransitionRadius", "inputTopRadius", "inputBlur"},
         {{"inputBottomRadius", "Bottom Radius", 0, 0.5, 0.05, 0.5, 0.25, 0.25},
          {"inputTransitionRadius", "Transition Radius", 0.25, 0.75, 0.25, 0.75, 0.5, 0.5},
          {"inputTopRadius", "Top Radius", 0.5, 1.0, 0.5, 1.0, 0.75, 0.75},
          {"inputBlur", "Blur", 2, 15, 2, 15, 10, 10}}},
        {"SpotLight", "Spot Light", "Spot Light",
         {"inputImage", "inputLightPosition", "inputLightPointsAt", "inputBrightness", "inputConcentration", "inputColor"},
         {}, {}, "CISpotLight"},
        {"LightFilter", "Flash Light", "Flash Light", {"inputRepeat", "inputTime", "inputExposure"},
         {{"inputRepeat", "Repeat", 1, 100, 1, 100, 1, none},
          {"inputTime", "Time", 0, 10, 0, 10, 0.5, none},
          {"inputExposure", "Brightness", 0, 1, 0, 1, 0.5, 0.5}}},
        {"MotionBlur", "Motion Blur", "Motion Blur", {"inputRepeat", "inputTime", "inputRadius", "inputAngle"},
         {{"inputRepeat", "Repeat", 1, 100, 1, 100, 1, none}, {"inputTime", "Time", 0, 10, 0, 10, 0, none}, ownAngle()},
         {}, "CIMotionBlur", {"inputAngle"}},
        {"RGBShiftFilter", "RGB Shift", "RGB Shift",
         {"inputRepeat", "inputTime", "inputWidth", "inputAngleBlue", "inputScaleBlue", "inputYBlue", "inputXBlue",
          "inputBlue", "inputAngleGreen", "inputScaleGreen", "inputYGreen", "inputXGreen", "inputGreen",
          "inputAngleRed", "inputScaleRed", "inputYRed", "inputXRed", "inputRed"},
         {{"inputRepeat", "Repeat", 1, 100, 1, 100, 1, none},
          {"inputTime", "Rise Time", 0, 10, 0, 10, 0, none},
          {"inputWidth", "Width", 0.1, 4, 0.1, 4, 0.5, none, kCIAttributeTypeScalar, "RGB Shaker"},
          {"inputAngleBlue", "Blue Angle", 0, 360, 0, 360, 0, 0, angle},
          {"inputScaleBlue", "Blue Scale", 0.1, 4, 0.1, 4, 1, none},
          {"inputYBlue", "Blue Offset (Y)", 0, 1, 0, 1, 0.5, 0.5},
          {"inputXBlue", "Blue Offset (X)", 0, 1, 0, 1, 0.5, 0.5},
          {"inputBlue", "Blue Value", 0, 2, 0, 2, 1, 1},
          {"inputAngleGreen", "Green Angle", 0, 360, 0, 360, 0, 0, angle},
          {"inputScaleGreen", "Green Scale", 0.1, 4, 0.1, 4, 1, none},
          {"inputYGreen", "Green Offset (Y)", 0, 1, 0, 1, 0.5, 0.5},
          {"inputXGreen", "Green Offset (X)", 0, 1, 0, 1, 0.5, 0.5},
          {"inputGreen", "Green Value", 0, 2, 0, 2, 1, 1},
          {"inputAngleRed", "Red Angle", 0, 360, 0, 360, 0, 0, angle},
          {"inputScaleRed", "Red Scale", 0.1, 4, 0.1, 4, 1, none},
          {"inputYRed", "Red Offset (Y)", 0, 1, 0, 1, 0.5, 0.5},
          {"inputXRed", "Red Offset (X)", 0, 1, 0, 1, 0.5, 0.5},
          {"inputRed", "Red Value", 0, 2, 0, 2, 1, 1}}},
        {"NoiseFilter", "Film Grain", "Film Grain",
         {"inputVignetteIntensity", "inputVignetteRadius", "inputSpeed", "inputNoise", "inputExposure", "inputSaturation"},
         {{"inputVignetteIntensity", "Vignette intensity", 0, none, 0, 10, 0, none},
          {"inputVignetteRadius", "Vignette radius", 0.1, none, 0.1, 2, 1, none},
          {"inputSpeed", "Speed", 0, none, 0, 10, 5, none},
          {"inputNoise", "Noise", 0.1, 1, 0.1, 1, 0.2, 0.2},
          {"inputExposure", "Exposure", -2, none, -2, 2, 0, none},
          {"inputSaturation", "Saturation", 0, 2, 0, 2, 1, none}}},
        {"NightVisionFilter", "Night Vision", "Night Vision",
         {"inputVignetteIntensity", "inputVignetteRadius", "inputSpeed", "inputNoise", "inputIntensity", "inputExposure"},
         {{"inputVignetteIntensity", "Vignette intensity", 0, none, 0, 10, 2, none},
          {"inputVignetteRadius", "Vignette radius", 0.1, none, 0.1, 2, 1, none},
          {"inputSpeed", "Speed", 0, none, 0, 10, 5, none},
          {"inputNoise", "Noise", 0.1, 1, 0.1, 1, 0.2, 0.2},
          {"inputIntensity", "Intensity", 0.1, 1, 0.1, 1, 1, 1},
          {"inputExposure", "Exposure", -2, none, -2, 2, 0, none}}},
        {"OldFilmFilter", "Old Film", "Old Film", {"inputSpeed", "inputStretch", "inputNoise", "inputIntensity"},
         {{"inputSpeed", "Speed", 0, none, 0, 10, 5, none},
          {"inputStretch", "Stretch", 25, none, 25, 125, 25, none},
          {"inputNoise", "Noise", 0.1, 1, 0.1, 1, 0.2, 0.2},
          {"inputIntensity", "Intensity", 0.1, 1, 0.1, 1, 1, 1}}},
        {"SoftNoiseFilter", "Noise", "Noise", {"inputNoise"}, {{"inputNoise", "Noise", 0.1, 1, 0.1, 1, 0.2, 0.2}}},
        {"PointillizeFilter", "Pointillize", "Pointillize ", {"inputRadius"}, {}, {}, "CIPointillize", centre},
        {"Kaleidoscope", "Kaleidoscope", "Kaleidoscope", {"inputCount", "inputAngle"}, {ownAngle()}, {},
         "CIKaleidoscope", centreAndAngle},
        {"GloomFilter", "Gloom", "Gloom", {"inputRadius", "inputIntensity"}, {}, {}, "CIGloom"},
        {"BloomFilter", "Bloom", "Bloom", {"inputRadius", "inputIntensity"}, {}, {}, "CIBloom"},
        {"CrystallizeFilter", "Crystallize", "Crystallize", {"inputRadius"}, {}, {}, "CICrystallize", centre},
        {"OpTile", "Op Tile", "Op Tile", {"inputWidth", "inputScale", "inputAngle"}, {ownAngle()}, {}, "CIOpTile",
         centreAndAngle},
        {"DotScreenFilter", "Dot Screen", "Dot Screen", {"inputSharpness", "inputWidth", "inputAngle"}, {ownAngle()}, {},
         "CIDotScreen", centreAndAngle},
        {"GaussianBlurFilter", "Gaussian Blur", "Gaussian Blur", {"inputRadius"}, {}, {}, "CIGaussianBlur"},
        {"PixellateFilter", "Pixellate", "Pixellate", {"inputScale"}, {}, {}, "CIPixellate", centre},
        {"LineScreenFilter", "Line Screen", "Line Screen", {"inputSharpness", "inputAngle", "inputWidth"},
         {ownAngle(90)}, {}, "CILineScreen", centreAndAngle, {{"inputWidth", 10}, {"inputSharpness", 0}}},
        {"XRays", "X-Rays", "X-Rays", {"inputColor", "inputIntensity"},
         {{"inputIntensity", "Intensity", 0, 1, 0, 1, 1, none}}, {{"inputColor", "Color", 0.32, 0.59, 0.59}}},
        {"PopArtFilter", "Pop Art", "Pop Art",
         {"inputColor3F1", "inputColor3F0", "inputColor2F1", "inputColor2F0", "inputColor1F1", "inputColor1F0",
          "inputColor0F1", "inputColor0F0", "inputContrast"},
         {{"inputContrast", "Contrast", 0.25, 4, 0.25, 4, 2, 2}},
         {{"inputColor3F1", "Right Down - Color 2", 0.414f, 0.99f, 0.052f},
          {"inputColor3F0", "Right Down - Color 1", 0.389f, 0.139f, 1.0f},
          {"inputColor2F1", "Left Down - Color 2", 0.044f, 0.993f, 0.717f},
          {"inputColor2F0", "Left Down - Color 1", 0.769f, 0.56f, 1.0f},
          {"inputColor1F1", "Right Up - Color 2", 0.002f, 0.997f, 1.0f},
          {"inputColor1F0", "Right Up - Color 1", 0.995f, 0.085f, 0.001f},
          {"inputColor0F1", "Left Up - Color 2", 0.999f, 0.813f, 0.043f},
          {"inputColor0F0", "Left Up - Color 1", 0.042f, 0.375f, 0.989f}}},
        {"LineOverlay", "Line Overlay", "Line Overlay",
         {"inputNRNoiseLevel", "inputNRSharpness", "inputEdgeIntensity", "inputThreshold", "inputContrast",
          "inputBackgroundColor"},
         {{"inputNRNoiseLevel", "NR Noise level", 0, 0.1, 0, 0.1, 0.07, 0.07},
          {"inputNRSharpness", "NR Sharpness", 0, 2, 0, 2, 0.71, 0.71},
          {"inputEdgeIntensity", "Edge intensity", 0, 10, 0, 10, 1, 1},
          {"inputThreshold", "Threshold", 0, 1, 0, 1, 0.1, 0.1},
          {"inputContrast", "Contrast", 0.25, 100, 0.25, 100, 50, 50}},
         {{"inputBackgroundColor", "Background Color", 1, 1, 1}}},
        {"GaussianGradient", "Gaussian Gradient", "Gaussian Gradient",
         {"inputColor", "inputPositionY", "inputPositionX", "inputRadius", "inputOpacity"},
         {{"inputPositionY", "Center (Y)", 0, 1, 0, 1, 0.5, 0.5},
          {"inputPositionX", "Center (X)", 0, 1, 0, 1, 0.5, 0.5},
          {"inputRadius", "Radius", 0, 1, 0, 1, 0.3, 0.3},
          {"inputOpacity", "Opacity", 0, 1, 0, 1, 1, 1}},
         {{"inputColor", "Color", 1, 1, 1}}},
        {"HVLineFilter", "Draw Lines", "Draw Lines",
         {"inputHorizontalLineColor", "inputHorizontalLineAngle", "inputHorizontalLinePosition",
          "inputHorizontalLineWidth", "inputVerticalLineColor", "inputVerticalLineAngle", "inputVerticalLinePosition",
          "inputVerticalLineWidth"},
         {{"inputHorizontalLineAngle", "Horizontal Line Angle", 0, 360, 0, 360, 0, 0, angle},
          {"inputHorizontalLinePosition", "Horizontal Line Position", 0, 1, 0, 1, 0.5, 0.5},
          {"inputHorizontalLineWidth", "Horizontal Line Width", 0, 0.5, 0, 0.5, 0, 0},
          {"inputVerticalLineAngle", "Vertical Line Angle", 0, 360, 0, 360, 0, 0, angle},
          {"inputVerticalLinePosition", "Vertical Line Position", 0, 1, 0, 1, 0.5, 0.5},
          {"inputVerticalLineWidth", "Vertical Line Width", 0, 0.5, 0, 0.5, 0, 0}},
         {{"inputHorizontalLineColor", "Horizontal Line Color", 0, 0, 0},
          {"inputVerticalLineColor", "Vertical Line Color", 0, 0, 0}}},
    };
}

// Takes each row through the registry, the key list, the dictionary and the reset. The effect is
// compared through customAttributes(), which expectedAttributes() mirrors, while attributes() is
// asked for the display name alone.
TEST(StylizeAttributes, EveryClassPublishesItsKeysAndDictionaries)
{
    const QList<Row> table = rows();
    // The loop can test only the classes that have a row, so the count guards against a row lost
    // by accident. It has to change together with the table.
    ASSERT_EQ(table.size(), 28);
    // The same three categories, in this order, are expected of all the classes.
    const QStringList categories{kCICategoryColorAdjustment, kCICategoryVideo, kCICategoryStillImage};
    for (const Row &row : table) {
        SCOPED_TRACE(row.className);
        // made() also registers the effects, so it has to run before the registry is asked about
        // the class.
        const auto effect = made(row.className);
        // The lines below dereference the effect, so an unknown class ends the whole test here and
        // the rows after it are not checked.
        ASSERT_TRUE(effect);
        const QVariantMap registered = FilterRegistry::classAttributes(QString::fromLatin1(row.className));
        EXPECT_EQ(registered.value(kCIAttributeFilterDisplayName).toString(), QString::fromUtf8(row.display));
        EXPECT_EQ(registered.value(kCIAttributeFilterCategories).toStringList(), categories);
        // A list comparison, so a right set of keys in the wrong order fails as well.
        EXPECT_EQ(effect->inputKeys(), row.keys);
        expectSame(effect->customAttributes(), expectedAttributes(row), QString::fromLatin1(row.className));
        // The panel names the effect by its dictionary's display name.
        EXPECT_EQ(effect->attributes().value(kCIAttributeFilterDisplayName).toString(),
                  QString::fromUtf8(row.attributeDisplay));
        // Built anew at each call: a second dictionary is the same.
        EXPECT_EQ(effect->customAttributes().keys(), effect->customAttributes().keys());
        // The panel's reset reaches every listed key but the image.
        effect->setDefaults();
        for (const QString &key : row.keys) {
            // The image has no default to return to. SpotLight is the one row that lists it among
            // its keys.
            if (key != QLatin1String(kCIInputImageKey)) {
                // This asks only that the reset left some value behind; the defaults themselves
                // were compared through the dictionary above.
                EXPECT_TRUE(effect->valueForKey(key).isValid()) << key.toStdString();
            }
        }
    }
}

// Checks what the table cannot express: entries that are published without being listed as inputs,
// and a value that can be set without having an entry.
TEST(StylizeAttributes, CopiedDictionariesFollowTheirBuiltins)
{
    // The generators keep their own radius entry without a control, except the star, whose
    // radius is the program's; the motion index is no input of the panel.
    for (const char *name : {"Sunbeams", "LenticularHalo"}) {
        const auto effect = made(name);
        // `name` is a plain character pointer, so comparing it directly would compare addresses;
        // the byte array makes it a comparison of the text.
        const QString radiusKey = QString::fromLatin1(name == QByteArray("Sunbeams") ? "inputSunRadius" : "inputHaloRadius");
        // The entry is there because the rows remove nothing but inputCenter from the built-in's
        // dictionary. The key list must leave it out, or the panel would offer a second radius.
        EXPECT_TRUE(effect->customAttributes().contains(radiusKey)) << name;
        EXPECT_FALSE(effect->inputKeys().contains(radiusKey)) << name;
    }
    for (const char *name : {"Sunbeams", "LenticularHalo", "StarShine"}) {
        const auto effect = made(name);
        EXPECT_FALSE(effect->customAttributes().contains(QStringLiteral("inputSelectedLiveAnimation")));
        // Setting the value must succeed although the dictionary has no entry for the key. With no
        // entry there is no published default either, so the 3 has to survive the reset.
        EXPECT_TRUE(effect->setValue(QStringLiteral("inputSelectedLiveAnimation"), 3));
        effect->setDefaults();
        EXPECT_EQ(effect->valueForKey(QStringLiteral("inputSelectedLiveAnimation")).toInt(), 3)
            << "the reset leaves the motion alone";
    }
    // The registry answers every class by its name, none of them a placeholder any more.
    for (const Row &row : rows())
        EXPECT_TRUE(FilterRegistry::isRegistered(QString::fromLatin1(row.className))) << row.className;
}

} // namespace
} // namespace stylizeattributestest
