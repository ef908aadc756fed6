// The placed light effects: the generators sized and centred for the frame they draw for,
// through an export's snapshot and back; the depth of field's focus line; the spot light's
// points in preview and export pixels.

#include "StylizeTestSupport.h"

#include "effects/stylize/DepthOfFieldFilter.h"
#include "effects/stylize/LightGeneratorFilter.h"
#include "effects/stylize/SpotLight.h"
#include "platform/image/Vector.h"

namespace lightplacementtest {
namespace {

using namespace stylizetest;

// Times are counted in steps of 1/600 s, so 10.01 s is 6006 steps, a distinct time just past 10 s.
MediaTime at(double seconds) { return MediaTime::makeWithSeconds(seconds, 600); }

std::unique_ptr<LightGeneratorFilter> generator(const char *name, FakePad &pad, Size frame)
{
    auto g = madeAs<LightGeneratorFilter>(name);
    g->setDefaults();
    g->setMousePositionView(&pad);
    g->setDrawingSize(frame);
    g->setTimeScale(600);
    g->setAnimationStart(at(0));
    g->setAnimationEnd(at(10));
    g->setCurrentTime(at(4));
    return g;
}

Point centreOf(const QVariantMap &values)
{
    const Vector v = values.value(QStringLiteral("inputCenter")).value<Vector>();
    return {v.x(), v.y()};
}

// The radius is an eighth of the frame's shorter side: 1080 / 8 = 135. The image rect is a square
// of twice that radius around the centre, so its corner is at 960 - 135 = 825 and 540 - 135 = 405.
TEST(LightGenerators, SizedFromTheShorterSideAndCentredOnThePoint)
{
    FakePad pad;
    for (const char *name : {"Sunbeams", "LenticularHalo", "StarShine"}) {
        SCOPED_TRACE(name);
        const QString radiusKey = QString::fromLatin1(
            QByteArray(name) == "Sunbeams" ? "inputSunRadius" : QByteArray(name) == "StarShine" ? "inputRadius" : "inputHaloRadius");
        auto g = generator(name, pad, Size{1920, 1080});
        QVariantMap values = g->generatorValues();
        EXPECT_EQ(values.value(radiusKey).toDouble(), 135);
        EXPECT_EQ(g->imageRect(), Rect(825, 405, 270, 270));
        EXPECT_EQ(centreOf(values).x, 960);
        EXPECT_EQ(centreOf(values).y, 540);

        // An export at 3840 × 2160 draws for its own size and gives the preview's back.
        g->setFilterHasBlockedParameters(true);
        // The snapshot must be taken before the size and time change. It brings back the drawing
        // size, the time and the image rect, and restoring uses it up, so filterParameters is
        // empty afterwards.
        g->copyFilterParameters();
        g->setDrawingSize(Size{3840, 2160});
        g->setCurrentTime(at(7));
        // The radius is now 2160 / 8 = 270, and the centre doubles with the frame because the
        // pad's point is a fraction of it.
        values = g->generatorValues();
        EXPECT_EQ(values.value(radiusKey).toDouble(), 270);
        EXPECT_EQ(centreOf(values).x, 1920);
        EXPECT_EQ(centreOf(values).y, 1080);
        g->setFilterHasBlockedParameters(false);
        g->restoreFilterParameters();
        EXPECT_EQ(g->imageRect(), Rect(825, 405, 270, 270));
        EXPECT_EQ(g->drawingSize(), (Size{1920, 1080}));
        EXPECT_EQ(g->currentTime(), at(4));
        EXPECT_FALSE(g->filterParameters());
        g->restoreFilterParameters(); // without a snapshot: nothing changes
        EXPECT_EQ(g->drawingSize(), (Size{1920, 1080}));

        // Portrait frames take the width.
        g->setDrawingSize(Size{1080, 1920});
        // Called for its effect on imageRect; the returned map is not needed.
        g->generatorValues();
        EXPECT_EQ(g->imageRect().width, 270);
    }
}

TEST(LightGenerators, TimesAnglesAndTheTimeRange)
{
    FakePad pad;
    auto sun = generator("Sunbeams", pad, Size{64, 36});
    sun->setValue(QStringLiteral("inputTime"), 1.0);
    // 1 gives 2 while 0 stays 0, which rules out a fixed offset added to the input.
    EXPECT_EQ(sun->generatorValues().value(QStringLiteral("inputTime")).toDouble(), 2.0);
    sun->setValue(QStringLiteral("inputTime"), 0.0);
    EXPECT_EQ(sun->generatorValues().value(QStringLiteral("inputTime")).toDouble(), 0.0);
    auto star = generator("StarShine", pad, Size{64, 36});
    star->setValue(QStringLiteral("inputCrossAngle"), 0.5);
    EXPECT_EQ(star->generatorValues().value(QStringLiteral("inputCrossAngle")).toDouble(), -0.5);
    EXPECT_FALSE(star->generatorValues().contains(QStringLiteral("inputTime")));

    // The light is laid over the frame within the range, both ends included.
    const Rect frame(0, 0, 64, 36);
    const Image input = flat(frame, Color(0.1, 0.1, 0.1, 1));
    for (double t : {0.0, 10.0}) {
        sun->setCurrentTime(at(t));
        const Image out = apply(*sun, input);
        EXPECT_NE(out, input);
        EXPECT_EQ(out.extent(), frame);
        // The input is 0.1 everywhere, so more than 0.5 at the frame's middle must come from the
        // light.
        const auto centre = pixel(render(out, frame), frame, 32, 18);
        EXPECT_GT(centre[0], 0.5f);
    }
    sun->setCurrentTime(at(10.01));
    EXPECT_EQ(apply(*sun, input), input);
}

// The second point lies one frame height away along y or one frame width along x, depending on the
// rotation in degrees: at 0, 540 + 1080 = 1620; at 90, 960 + 1920 = 2880; at 180, 540 - 1080 =
// -540. The first point stays on the pad's point.
TEST(DepthOfField, TheFocusLineFollowsThePadAndTheRotation)
{
    FakePad pad;
    auto dof = madeAs<DepthOfFieldFilter>("DepthOfFieldFilter");
    // The filter keeps using this pad: moving its point below changes the result without setting
    // it again, so the pad is declared first and outlives the filter.
    dof->setMousePositionView(&pad);
    dof->setDrawingSize(Size{1920, 1080});
    struct Case
    {
        double rotation;
        Point second;
    } cases[] = {{0, {960, 1620}}, {90, {2880, 540}}, {180, {960, -540}}};
    for (const Case &c : cases) {
        dof->setValue(QStringLiteral("inputRotation"), c.rotation);
        const auto [p0, p1] = dof->focusPoints();
        EXPECT_EQ(p0.x, 960);
        EXPECT_EQ(p0.y, 540);
        EXPECT_NEAR(p1.x, c.second.x, 1e-9) << c.rotation;
        EXPECT_NEAR(p1.y, c.second.y, 1e-9) << c.rotation;
        EXPECT_EQ(dof->imageRect(), Rect(0, 0, 1920, 1080));
    }
    // A pad point of (0, 0) puts the centre of the frame-sized rect on the origin, so its corner
    // is at -1920 / 2 = -960 and -1080 / 2 = -540.
    pad.setMousePoint(QPointF(0, 0));
    dof->focusPoints();
    EXPECT_EQ(dof->imageRect(), Rect(-960, -540, 1920, 1080));

    // The snapshot brings the preview's rectangle and size back.
    dof->copyFilterParameters();
    dof->setDrawingSize(Size{3840, 2160});
    // Works the rect out for the larger size, so that the restore has something to undo.
    dof->focusPoints();
    dof->restoreFilterParameters();
    EXPECT_EQ(dof->imageRect(), Rect(-960, -540, 1920, 1080));
    EXPECT_EQ(dof->drawingSize(), (Size{1920, 1080}));

    // No drawing size: both points at the origin, and a picture still comes out.
    dof->setDrawingSize(Size{0, 0});
    // The point is off the origin, so the zeros below come from the empty drawing size and not
    // from the pad.
    pad.setMousePoint(QPointF(0.7, 0.2));
    const auto [q0, q1] = dof->focusPoints();
    EXPECT_EQ(q0.x, 0);
    EXPECT_EQ(q1.y, 0);
    const Rect frame(0, 0, 32, 32);
    const std::vector<float> out = render(apply(*dof, ramps(frame)), frame);
    for (float v : out)
        ASSERT_TRUE(std::isfinite(v));
}

TEST(SpotLight, PointsInPreviewAndExportPixels)
{
    auto spot = madeAs<SpotLight>("SpotLight");
    const auto point = [&](const char *key) { return spot->valueForKey(QLatin1String(key)).value<Vector>(); };
    const double zLight = point("inputLightPosition").z(), zTarget = point("inputLightPointsAt").z();
    // The panel of a 960 × 540 preview at scaling 0.5.
    spot->setupInputForSize(Size{960 / 0.5, 540 / 0.5});
    spot->updateInputForScaling(0.5);
    EXPECT_EQ(point("inputLightPosition"), (Vector{960, 540, zLight}));
    EXPECT_EQ(point("inputLightPointsAt"), (Vector{480, 270, zTarget}));
    // Factors apply to the current points, not to those from setup, so 1 / 0.5 doubles 960 to 1920
    // and undoes the 0.5 before it.
    spot->updateInputForScaling(1 / 0.5); // the export
    EXPECT_EQ(point("inputLightPosition"), (Vector{1920, 1080, zLight}));
    EXPECT_EQ(point("inputLightPointsAt"), (Vector{960, 540, zTarget}));
    spot->updateInputForScaling(0.5); // and back
    EXPECT_EQ(point("inputLightPosition"), (Vector{960, 540, zLight}));

    spot->setValue(QStringLiteral("inputLightPosition"), QVariant::fromValue(Vector{100, 50, 300}));
    spot->updateInputForScaling(1 / 0.25);
    EXPECT_EQ(point("inputLightPosition"), (Vector{400, 200, 300}));

    // What the light leaves dark is opaque black, never transparent.
    const Rect frame(0, 0, 48, 27);
    spot->setupInputForSize(Size{48, 27});
    // The input's alpha is 0.5, so an alpha merely passed through would fail the check.
    const std::vector<float> out = render(apply(*spot, flat(frame, Color(0.5, 0.5, 0.5, 0.5))), frame);
    for (size_t i = 3; i < out.size(); i += 4)
        ASSERT_EQ(out[i], 1.0f);
}

} // namespace
} // namespace lightplacementtest
