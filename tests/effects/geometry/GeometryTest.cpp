// The effects that reshape the frame: their names and input orders, the perspective corners
// through a panel and an export, identities, and where the frame and its bars land.

#include <QPointF>

#include "effects/geometry/AffineTransformFilter.h"
#include "effects/geometry/PerspectiveFilter.h"
#include "effects/geometry/ZoomBlurFilter.h"
#include "effects/preview/MixFilter.h"
#include "platform/image/Color.h"
#include "platform/image/FilterAttributes.h"
#include "support/FakePositionPad.h"
#include "GeometryTestSupport.h"

using namespace geometrytest;

namespace {

// Both frames are 16:9 and kHD is ten times kSmall. The centre of kSmall is (96, 54) and that of
// kHD (960, 540), which the expected numbers below build on.
const Rect kSmall(0, 0, 192, 108);
const Rect kHD(0, 0, 1920, 1080);

// Compares field by field, so that rectangles computed in floating point may differ by rounding
// and a failure shows which edge or side is off.
void expectRect(const Rect &r, const Rect &expected, const char *what)
{
    EXPECT_NEAR(r.x, expected.x, 1e-6) << what;
    EXPECT_NEAR(r.y, expected.y, 1e-6) << what;
    EXPECT_NEAR(r.width, expected.width, 1e-6) << what;
    EXPECT_NEAR(r.height, expected.height, 1e-6) << what;
}

} // namespace

TEST(GeometryEffects, RegisteredUnderTheirNamesWithTheirInputOrders)
{
    struct Row
    {
        const char *name, *displayName;
        QStringList keys;
    };
    // Each row pairs a name with its display name and its keys. The keys are compared as a list,
    // so their order counts as well as their presence: a reordered input fails the test.
    const Row rows[] = {
        {"PerspectiveTransform", "Perspective Transform",
         {"inputBottomRight", "inputTopRight", "inputTopLeft", "inputBottomLeft"}},
        {"PerspectiveCorrection", "Perspective Correction",
         {"inputBottomRight", "inputTopRight", "inputTopLeft", "inputBottomLeft"}},
        {"StraightenFilter", "Straighten", {"inputImage", "inputAngle"}},
        {"ShakerFilter", "Shaker", {"inputRepeat", "inputTime", "inputWidth"}},
        {"MoveAroundFilter", "Move & Zoom", {"inputRepeat", "inputTime", "inputAngle", "inputAngleDirection", "inputScale"}},
        {"ZoomPointFilter", "Zooming",
         {"inputReturn", "inputStandby", "inputRepeat", "inputTime", "inputCenterOffset", "inputAngleDirection",
          "inputScale"}},
        {"ZoomBlurFilter", "Zoom Blur", {"inputAmount"}},
        {"AffineTransformFilter", "Transform", {"inputBackgroundColor", "inputScale", "inputAngle"}},
        {"StretchCrop", "Stretch & Crop", {"inputCenterStretchAmount", "inputCropAmount", "inputSizeY", "inputSizeX"}},
        {"OmbrelCrop", "Ombrel Crop", {"inputColor", "inputCropSize"}},
        {"ReflectionFilter", "Specular", {"inputPercent"}},
        {"TinyPlanet", "Tiny Planet", {"inputFusion", "inputAngle", "inputPlanetFactor", "inputScale"}},
    };
    for (const Row &row : rows) {
        const auto effect = made(row.name);
        ASSERT_TRUE(effect);
        EXPECT_EQ(effect->inputKeys(), row.keys) << row.name;
        const QVariantMap attributes = effect->attributes();
        EXPECT_EQ(attributes.value(kCIAttributeFilterName).toString(), QLatin1String(row.name));
        EXPECT_EQ(attributes.value(kCIAttributeFilterDisplayName).toString(), QString::fromUtf8(row.displayName));
        for (const QString &key : row.keys)
            EXPECT_TRUE(attributes.contains(key)) << row.name << " " << key.toStdString();
        // No input image has been set on the effect, so there must be no output either.
        EXPECT_TRUE(effect->outputImage().isNull()) << row.name;
    }
    // The stretch's attributes are the built-in's without its target size.
    const QVariantMap stretch = made("StretchCrop")->attributes();
    EXPECT_FALSE(stretch.contains(QStringLiteral("inputSize")));
    EXPECT_EQ(stretch.value("inputSizeX").toMap().value(kCIAttributeDisplayName), QStringLiteral("X Size (%)"));
}

TEST(GeometryEffects, PerspectiveCornersFollowThePanelAndTheExport)
{
    for (const char *name : {"PerspectiveTransform", "PerspectiveCorrection"}) {
        const auto effect = made<PerspectiveFilter>(name);
        ASSERT_TRUE(effect);
        // The panel: full-size corners, then the preview's scale.
        effect->setupInputForSize(Size{1920, 1080});
        // Scaling multiplies the corners the effect holds at that moment: 1920 x 1080 by 0.5 gives
        // 960 x 540. That is why the full-size setup comes first. The top corners have the larger
        // y, as the origin is at the lower left.
        effect->updateInputForScaling(0.5);
        EXPECT_EQ(vectorOf(*effect, "inputTopLeft"), (Vector{0, 540}));
        EXPECT_EQ(vectorOf(*effect, "inputTopRight"), (Vector{960, 540}));
        EXPECT_EQ(vectorOf(*effect, "inputBottomLeft"), (Vector{0, 0}));
        EXPECT_EQ(vectorOf(*effect, "inputBottomRight"), (Vector{960, 0}));
        // The export's scaling and back.
        effect->updateInputForScaling(1 / 0.5);
        EXPECT_EQ(vectorOf(*effect, "inputTopRight"), (Vector{1920, 1080}));
        EXPECT_EQ(vectorOf(*effect, "inputBottomRight"), (Vector{1920, 0}));
        // The factors are relative, so 0.5, then 2, then 0.5 again has to end on the preview's
        // corners with no drift.
        effect->updateInputForScaling(0.5);
        EXPECT_EQ(vectorOf(*effect, "inputTopRight"), (Vector{960, 540}));
    }
}

TEST(GeometryEffects, IdentitiesLeaveTheFrame)
{
    const Image frame = imagetest::ramps(kSmall);
    const auto perspective = made<PerspectiveFilter>("PerspectiveTransform");
    const auto correction = made<PerspectiveFilter>("PerspectiveCorrection");
    // The perspective effects are an identity only once their four corners stand on the corners of
    // this frame, so they need its size first.
    for (PerspectiveFilter *effect : {perspective.get(), correction.get()})
        effect->setupInputForSize(Size{kSmall.width, kSmall.height});
    const auto straighten = made("StraightenFilter");
    const auto transform = made<AffineTransformFilter>("AffineTransformFilter");
    FakePositionPad pad;
    transform->setMousePositionView(&pad);
    const auto stretch = made("StretchCrop");
    const auto letterbox = made("OmbrelCrop");
    // The casts give the list a single element type, since the typed effects and the plain filters
    // are held by different pointer types.
    for (Filter *effect : {static_cast<Filter *>(perspective.get()), static_cast<Filter *>(correction.get()),
                           straighten.get(), static_cast<Filter *>(transform.get()), stretch.get(), letterbox.get()}) {
        const Image out = imagetest::apply(*effect, frame);
        EXPECT_EQ(out.extent(), kSmall) << effect->name().toStdString();
        // Resampling may shift values slightly, so the renders are compared with a tolerance,
        // while the extent above has to match exactly.
        EXPECT_LT(imagetest::maxDifference(imagetest::render(out, kSmall), imagetest::render(frame, kSmall)), 2e-3)
            << effect->name().toStdString();
    }
    // Read after the loop, because the rectangle belongs to the frame the effect was last applied
    // to.
    EXPECT_EQ(transform->imageRect(), kSmall);
}

TEST(GeometryEffects, ATransformCornerAtTheCentreBlackensTheUpperRight)
{
    const auto effect = made<PerspectiveFilter>("PerspectiveTransform");
    effect->setupInputForSize(Size{kSmall.width, kSmall.height});
    // Just above the centre: at the centre itself three corners of a 16:9 frame stand on
    // one line, a quad the engine's perspective does not draw.
    effect->setValue(QStringLiteral("inputTopRight"), QVariant::fromValue(Vector{96, 58}));
    const Image out = imagetest::apply(*effect, imagetest::ramps(kSmall));
    EXPECT_EQ(out.extent(), kSmall);
    // With the top right corner pulled in from (192, 108) to (96, 58), the point (180, 100) lies
    // outside the quad and (10, 10) still inside. isBlack also asks for full alpha, so a
    // transparent gap would fail.
    EXPECT_TRUE(isBlack(out, 180, 100));
    EXPECT_FALSE(isBlack(out, 10, 10));
}

TEST(GeometryEffects, StraightenTurnsClockwiseAndFills)
{
    const auto effect = made("StraightenFilter");
    effect->setValue(QStringLiteral("inputAngle"), 10.0);
    const Image out = imagetest::apply(*effect, imagetest::ramps(kSmall));
    EXPECT_EQ(out.extent(), kSmall);
    // A plain turn by 10 degrees would leave the corners of the frame empty; two opposite ones are
    // sampled to show that the picture still covers them.
    EXPECT_FALSE(isBlack(out, 0, 0));
    EXPECT_FALSE(isBlack(out, 191, 107));
    // Turned clockwise, what stands right of the centre came from above the horizontal.
    const Point right = sourceAt(out, kSmall, 146, 54);
    // The sample is 50 pixels right of the centre (96, 54). Still coming from the right rules out
    // a mirror or a half turn, and coming from above gives the direction of the turn.
    EXPECT_GT(right.x, 96);
    EXPECT_GT(right.y, 54);
}

TEST(GeometryEffects, PlacedRectanglesFollowThePad)
{
    struct Case
    {
        const char *what;
        const char *name;
        QPointF point;
        Size drawing;
        QVariantMap values;
        Rect expected;
    };
    // The point is a fraction of the frame, counted from the lower left, where the rectangle's
    // centre goes. Zoom blur places a square as high as the drawing: at (1, 0) in 1280 x 720 its
    // centre is (1280, 0), so it starts at 1280 - 360 = 920 and 0 - 360 = -360. A quarter turn of
    // the HD frame swaps its sides to 1080 x 1920 about (960, 540), which gives 960 - 540 = 420
    // and 540 - 960 = -420.
    const Case cases[] = {
        {"zoom blur at the centre", "ZoomBlurFilter", {0.5, 0.5}, {1280, 720}, {}, Rect(280, 0, 720, 720)},
        {"zoom blur at the bottom right", "ZoomBlurFilter", {1, 0}, {1280, 720}, {}, Rect(920, -360, 720, 720)},
        {"transform at half size", "AffineTransformFilter", {0.5, 0.5}, {}, {{"inputScale", 0.5}},
         Rect(480, 270, 960, 540)},
        {"transform a quarter turn", "AffineTransformFilter", {0.5, 0.5}, {}, {{"inputAngle", 90.0}},
         Rect(420, -420, 1080, 1920)},
        {"transform to the top right", "AffineTransformFilter", {1, 1}, {}, {}, Rect(960, 540, 1920, 1080)},
    };
    for (const Case &c : cases) {
        const auto effect = made<PadPlacedFilter>(c.name);
        FakePositionPad pad(c.point);
        effect->setMousePositionView(&pad);
        effect->setDrawingSize(c.drawing);
        for (auto it = c.values.begin(); it != c.values.end(); ++it)
            effect->setValue(it.key(), it.value());
        // The returned image is dropped: applying the effect is what brings imageRect up to date.
        // Cases without a drawing size get the HD frame as their input.
        imagetest::apply(*effect, Image::imageWithColor(Color(0.5, 0.5, 0.5, 1)).imageByCroppingToRect(
                                      c.drawing.width > 0 ? Rect(0, 0, c.drawing.width, c.drawing.height) : kHD));
        expectRect(effect->imageRect(), c.expected, c.what);
    }
}

TEST(GeometryEffects, TransformToTheCornerShowsThreeQuartersBackground)
{
    const auto effect = made<AffineTransformFilter>("AffineTransformFilter");
    FakePositionPad pad(QPointF(1, 1));
    effect->setMousePositionView(&pad);
    effect->setValue(QStringLiteral("inputBackgroundColor"), QVariant::fromValue(Color(1, 0, 0, 1)));
    const Image out = imagetest::apply(*effect, imagetest::ramps(kSmall));
    // The frame's centre moves to the upper right corner (192, 108), so only the quarter from (96,
    // 54) upwards is covered. These three points lie in the other quarters and must show the red
    // background.
    for (const QPointF q : {QPointF(20, 20), QPointF(20, 100), QPointF(180, 20)}) {
        const auto p = pixelAt(out, q.x(), q.y());
        EXPECT_NEAR(p[0], 1, 1e-4);
        EXPECT_NEAR(p[2], 0, 1e-4);
    }
    // The frame's lower-left quarter in the upper-right one.
    const Point source = sourceAt(out, kSmall, 100, 60);
    // The frame moved by (96, 54), so the pixel centre (100.5, 60.5) reads from (4.5, 6.5).
    EXPECT_NEAR(source.x, 4.5, 1e-3);
    EXPECT_NEAR(source.y, 6.5, 1e-3);
}

TEST(GeometryEffects, PlacedExportKeepsThePreviewRectangle)
{
    const auto effect = made<ZoomBlurFilter>("ZoomBlurFilter");
    FakePositionPad pad;
    effect->setMousePositionView(&pad);
    effect->setDrawingSize(Size{640, 360});
    const Image preview = Image::imageWithColor(Color(0.5, 0.5, 0.5, 1)).imageByCroppingToRect(Rect(0, 0, 640, 360));
    imagetest::apply(*effect, preview);
    // Taken after the preview has been applied, as the value the restore has to bring back.
    const Rect before = effect->imageRect();
    // The export's sequence.
    effect->setFilterHasBlockedParameters(true);
    // Copied before the export's drawing size is set, so that the restore returns to the preview's
    // 640 x 360 and not to 1280 x 720.
    effect->copyFilterParameters();
    effect->setDrawingSize(Size{1280, 720});
    imagetest::apply(*effect, Image::imageWithColor(Color(0.5, 0.5, 0.5, 1)).imageByCroppingToRect(Rect(0, 0, 1280, 720)));
    // The square of side 720 sits in the middle of the larger drawing: 640 - 360 = 280.
    EXPECT_EQ(effect->imageRect(), Rect(280, 0, 720, 720));
    effect->setFilterHasBlockedParameters(false);
    effect->restoreFilterParameters();
    EXPECT_EQ(effect->imageRect(), before);
    EXPECT_EQ(effect->drawingSize(), (Size{640, 360}));
    EXPECT_FALSE(effect->filterParameters());
}

TEST(GeometryEffects, CropsCentreTheirBandBetweenBars)
{
    struct Case
    {
        const char *what, *name;
        QVariantMap values;
        QList<QPointF> bar, band;
    };
    const Color blue(0, 0, 1, 1);
    // The points stand just either side of each edge. Half of 1920 is a band of 960 from x = 480
    // to 1440, so 479 and 1441 are bar, 481 and 1439 band. Three quarters of 1080 is 810, which
    // leaves bars of 135: the band runs from y = 135 to 945, between 134 and 946.
    const Case cases[] = {
        {"stretch to half the width", "StretchCrop", {{"inputSizeX", 0.5}},
         {{479, 540}, {1441, 540}}, {{481, 540}, {1439, 540}, {960, 2}}},
        {"letterbox of three quarters", "OmbrelCrop", {{"inputCropSize", 0.75}, {"inputColor", QVariant::fromValue(blue)}},
         {{960, 134}, {960, 946}, {3, 1000}}, {{960, 136}, {960, 944}, {3, 540}}},
    };
    for (const Case &c : cases) {
        const auto effect = made(c.name);
        for (auto it = c.values.begin(); it != c.values.end(); ++it)
            effect->setValue(it.key(), it.value());
        const Image out = imagetest::apply(*effect, imagetest::ramps(kHD));
        EXPECT_EQ(out.extent(), kHD) << c.what;
        // Only the letterbox case sets a colour; the stretch case has to show black bars. Red is 0
        // in both, so blue alone tells them apart.
        const bool blueBars = c.values.contains(QStringLiteral("inputColor"));
        for (const QPointF q : c.bar) {
            const auto p = pixelAt(out, q.x(), q.y());
            EXPECT_NEAR(p[2], blueBars ? 1 : 0, 1e-4) << c.what << " bar " << q.x() << "," << q.y();
            EXPECT_NEAR(p[0], 0, 1e-4) << c.what;
        }
        // The blue of the ramps is 0.25 across the frame, so it marks the band wherever the
        // stretch has moved the pixels.
        for (const QPointF q : c.band)
            EXPECT_NEAR(pixelAt(out, q.x(), q.y())[2], 0.25, 1e-4) << c.what << " band " << q.x() << "," << q.y();
    }
    // The letterbox band keeps its pixels where they were.
    const auto letterbox = made("OmbrelCrop");
    letterbox->setValue(QStringLiteral("inputCropSize"), 0.75);
    const Point source = sourceAt(imagetest::apply(*letterbox, imagetest::ramps(kHD)), kHD, 700, 300);
    EXPECT_NEAR(source.x, 700.5, 1e-2);
    EXPECT_NEAR(source.y, 300.5, 1e-2);
}

TEST(GeometryEffects, SpecularMirrorsAndMixes)
{
    // made() calls only registerGeometryEffects, so the mix filter is registered here before the
    // effect runs.
    MixFilter::registerFilter();
    const auto effect = made("ReflectionFilter");
    const Image frame = imagetest::ramps(kSmall);
    const Image mirror = imagetest::apply(*effect, frame);
    EXPECT_EQ(mirror.extent(), kSmall);
    // Pixel 20 has its centre at 20.5 and mirrors to 192 - 20.5 = 171.5. The effect's default
    // percentage shows the mirror alone.
    EXPECT_NEAR(sourceAt(mirror, kSmall, 20, 30).x, 192 - 20.5, 1e-3);
    effect->setValue(QStringLiteral("inputPercent"), 0.5);
    // Half the mirror and half the frame: a ramp and its mirror average to the middle.
    EXPECT_NEAR(pixelAt(imagetest::apply(*effect, frame), 20, 30)[0], 0.5, 1e-4);
}
