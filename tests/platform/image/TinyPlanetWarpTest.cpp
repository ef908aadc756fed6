#include "ImageCoreTestSupport.h"

#include "platform/image/KernelRegistry.h"
#include "platform/image/WarpKernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace imagetest;

namespace {

constexpr double kWidth = 400, kHeight = 200;

struct Arguments {
    double zoom = 0.05, planet = 1.5, angle = 0, fusion = 0;
};

// The source position the kernel gives the output position (x, y).
std::array<double, 2> sourceOf(double x, double y, const Arguments &a)
{
    const auto kernel = KernelRegistry::warpKernelWithName(QStringLiteral("tinyplanet"));
    const Image frame = Image::imageWithColor(Color(1, 1, 1, 1)).imageByCroppingToRect(Rect(0, 0, kWidth, kHeight));
    const QList<KernelArgument> arguments{Sampler(frame), Vector{kWidth, kHeight}, a.zoom, a.planet, a.angle, a.fusion};
    double positions[2] = {x, y};
    WarpSpan span;
    span.count = 1;
    span.positions = positions;
    span.arguments = arguments.constData();
    span.argumentCount = int(arguments.size());
    kernel->function()(span);
    return {positions[0], positions[1]};
}

// The frame made by `colour(x)` in each column, warped over its own extent.
template <class Colour>
Rendered planetOf(Colour colour, const Arguments &a)
{
    const auto columns = ColorKernel::create(QStringLiteral("columns"), [colour](const KernelSpan &s) {
        for (int i = 0; i < s.count; ++i) {
            const float v = colour(s.x + i + 0.5);
            s.out[4 * i] = v, s.out[4 * i + 1] = 0, s.out[4 * i + 2] = 1 - v, s.out[4 * i + 3] = 1;
        }
    });
    const Rect extent(0, 0, kWidth, kHeight);
    const Image frame = columns->applyWithExtent(extent, {});
    const auto kernel = KernelRegistry::warpKernelWithName(QStringLiteral("tinyplanet"));
    const Image planet = kernel->applyWithExtent(extent, [extent](int, const Rect &) { return extent.insetBy(-1, -1); },
                                                 frame.imageByClampingToExtent(),
                                                 {Vector{kWidth, kHeight}, a.zoom, a.planet, a.angle, a.fusion});
    return render(planet, extent);
}

TEST(TinyPlanetWarp, CentreIsTheGroundAndTheMiddleRowTheHorizon)
{
    const Arguments a;
    const double cx = kWidth / 2, cy = kHeight / 2;
    EXPECT_NEAR(sourceOf(cx, cy, a)[1], 0, 1e-9); // the ground point below the viewer
    EXPECT_LT(sourceOf(cx + 0.5, cy + 0.5, a)[1], 2); // the centre is magnified
    // The frame's middle row closes into the circle where the view is p from the ground.
    const double radius = 2 * std::numbers::pi * a.zoom * kHeight;
    const double horizon = radius * std::tan(a.planet / 2);
    const auto up = sourceOf(cx, cy + horizon, a);
    EXPECT_NEAR(up[0], kWidth / 2, 1e-9); // the frame's middle stands upright
    EXPECT_NEAR(up[1], kHeight / 2, 1e-9);
    // A larger planet size moves the horizon outwards, a larger zoom too.
    EXPECT_LT(sourceOf(cx, cy + horizon, {0.05, 2.0})[1], kHeight / 2);
    EXPECT_LT(sourceOf(cx, cy + horizon, {0.1, 1.5})[1], kHeight / 2);
    // Clockwise from up goes right in the frame: upright, not mirrored.
    EXPECT_GT(sourceOf(cx + 10, cy + horizon, a)[0], kWidth / 2);
    // Outwards goes up towards the sky.
    EXPECT_GT(sourceOf(0, 0, a)[1], kHeight / 2);
}

TEST(TinyPlanetWarp, SeamMeetsOneTurnApart)
{
    // Just left and right of straight down: the two ends of one turn of the frame, at one
    // height; with fusion a turn is (1 − F)·w, where a cross-faded frame repeats itself.
    for (double fusion : {0.0, 0.1}) {
        SCOPED_TRACE(fusion);
        const Arguments a{0.05, 1.5, 0, fusion};
        const auto left = sourceOf(kWidth / 2 - 1e-6, 20, a), right = sourceOf(kWidth / 2 + 1e-6, 20, a);
        EXPECT_NEAR(left[0], 0, 1e-3);
        EXPECT_NEAR(right[0], (1 - fusion) * kWidth, 1e-3);
        EXPECT_NEAR(left[1], right[1], 1e-9);
    }
    // The angle does not turn the map: the effect turns the planet afterwards.
    EXPECT_EQ(sourceOf(150, 40, {0.05, 1.5, 90, 0}), sourceOf(150, 40, {0.05, 1.5, 0, 0}));
}

TEST(TinyPlanetWarp, SeamColumnIsContinuousForAFrameThatRepeatsEachTurn)
{
    const double fusion = 0.1, turn = (1 - fusion) * kWidth;
    // A frame that repeats after one turn, as the cross-faded borders make it.
    const Rendered closed = planetOf([turn](double x) { return float(0.5 + 0.5 * std::cos(2 * std::numbers::pi * x / turn)); },
                                     {0.05, 1.5, 0, fusion});
    // A ramp that does not: its ends meet at the seam with a jump.
    const Rendered open = planetOf([](double x) { return float(x / kWidth); }, {0.05, 1.5, 0, 0});
    const int seam = int(kWidth / 2);
    for (int y : {10, 40, 80}) {
        SCOPED_TRACE(y);
        EXPECT_NEAR(closed.at(seam - 1, y)[0], closed.at(seam, y)[0], 0.05);
        EXPECT_GT(std::fabs(open.at(seam - 1, y)[0] - open.at(seam, y)[0]), 0.5);
        EXPECT_EQ(closed.at(seam, y)[3], 1.0f); // the clamped frame leaves no gap
    }
}

TEST(TinyPlanetWarp, TheKeptMapFollowsTheArgumentsAndMatchesTheKernel)
{
    // The planet reads far, so its map of source positions is kept from render to render:
    // it must change with the arguments and come back with them.
    const auto ramp = [](double x) { return float(x / kWidth); };
    const Rendered first = planetOf(ramp, {0.05, 1.5, 0, 0});
    // (The frame changes across its columns only: the fusion moves them, the zoom would not.)
    const Rendered fused = planetOf(ramp, {0.05, 1.5, 0, 0.1});
    const Rendered again = planetOf(ramp, {0.05, 1.5, 0, 0});
    EXPECT_EQ(first.data, again.data);
    EXPECT_NE(first.data, fused.data);
    // Every pixel as the kernel places it: the ramp's value at the source x (inside the
    // frame, away from its clamped edges).
    for (const auto &[x, y] : {std::pair{300, 150}, std::pair{120, 60}, std::pair{250, 20}}) {
        const auto source = sourceOf(x + 0.5, y + 0.5, {0.05, 1.5, 0, 0.1});
        if (source[0] > 1 && source[0] < kWidth - 1 && source[1] > 1 && source[1] < kHeight - 1) {
            EXPECT_NEAR(fused.at(x, y)[0], source[0] / kWidth, 1e-4) << x << "," << y;
        }
    }
}

} // namespace
