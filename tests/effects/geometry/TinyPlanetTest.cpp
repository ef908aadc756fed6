// The tiny planet: the border blend, the seam under the planet, and the turn after the warp.

#include <cmath>

#include "effects/geometry/TinyPlanet.h"
#include "GeometryTestSupport.h"

using namespace geometrytest;

TEST(TinyPlanet, FusionCrossFadesEachBorderWithTheOther)
{
    const Rect frame(0, 0, 1000, 100);
    const Image ramps = imagetest::ramps(frame);
    auto planet = made<TinyPlanet>("TinyPlanet");
    EXPECT_EQ(planet->fused(ramps), ramps);
    planet->setValue(QStringLiteral("inputFusion"), 0.1);
    const Image fused = planet->fused(ramps);
    const auto red = [&](int x) { return pixelAt(fused, x, 50)[0]; };
    // Between the two 100-pixel borders the frame is untouched.
    for (const int x : {120, 500, 880})
        EXPECT_NEAR(red(x), (x + 0.5) / 1000, 1e-4) << x;
    // At each edge the strip from the other border shows: the seam closes.
    EXPECT_NEAR(red(0), 900.5 / 1000, 2e-3);
    EXPECT_NEAR(red(999), 99.5 / 1000, 2e-3);
    // Inside the borders the two are mixed.
    EXPECT_GT(red(50), 0.2);
    EXPECT_LT(red(950), 0.8);
}

TEST(TinyPlanet, TheSeamUnderThePlanetIsContinuousOnceFused)
{
    const Rect frame(0, 0, 400, 200);
    for (const double fusion : {0.0, 0.1}) {
        auto planet = made<TinyPlanet>("TinyPlanet");
        planet->setValue(QStringLiteral("inputFusion"), fusion);
        const Image out = imagetest::apply(*planet, imagetest::ramps(frame));
        EXPECT_EQ(out.extent(), frame);
        // Straight below the centre, either side of the seam.
        const float jump = std::fabs(pixelAt(out, 199, 40)[0] - pixelAt(out, 200, 40)[0]);
        if (fusion > 0)
            EXPECT_LT(jump, 0.05f);
        else
            EXPECT_GT(jump, 0.5f);
    }
}

TEST(TinyPlanet, AnAngleTurnsThePlanetClockwiseWithinTheFrame)
{
    const Rect frame(0, 0, 200, 200);
    const Image ramps = imagetest::ramps(frame);
    auto planet = made<TinyPlanet>("TinyPlanet");
    const Image still = imagetest::apply(*planet, ramps);
    planet->setValue(QStringLiteral("inputAngle"), 90.0);
    const Image turned = imagetest::apply(*planet, ramps);
    EXPECT_EQ(turned.extent(), frame);
    // What stood above the centre now stands right of it.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(pixelAt(turned, 150, 99)[i], pixelAt(still, 100, 150)[i], 2e-3);
}
