// The timed motions: where a pixel of the frame comes from at a given time (shake, Move &
// Zoom, Zooming), their still frames before and after the motion, and the shake's jitter.

#include <algorithm>
#include <cmath>

#include "effects/geometry/TimedMotionFilter.h"
#include "GeometryTestSupport.h"

using namespace geometrytest;

namespace {

const Rect kFrame(0, 0, 1280, 720);

std::unique_ptr<TimedMotionFilter> motion(const char *name, const QVariantMap &values)
{
    auto effect = made<TimedMotionFilter>(name);
    for (auto it = values.begin(); it != values.end(); ++it)
        effect->setValue(it.key(), it.value());
    return effect;
}

Image at(TimedMotionFilter &effect, double seconds, const Image &frame)
{
    effect.setCurrentTime(seconds);
    return imagetest::apply(effect, frame);
}

// Where an output pixel centre q came from under a zoom by k about the frame's centre
// followed by a move by (dx, dy).
Point sourceOf(Point q, double k, double dx, double dy)
{
    return {640 + (q.x - 640 - dx) / k, 360 + (q.y - 360 - dy) / k};
}

} // namespace

TEST(MotionEffects, ShakeJittersWithinItsAmplitudeAndStopsAfterItsPeriods)
{
    const Image frame = imagetest::ramps(kFrame);
    auto shake = motion("ShakerFilter", {{"inputTime", 1.0}, {"inputRepeat", 2.0}, {"inputWidth", 0.5}});
    // Half a period: 0.5 · 360 · 0.05 = 9 pixels at the most on each axis.
    Point first;
    for (int i = 0; i < 2; ++i) {
        const Point source = sourceAt(at(*shake, 0.5, frame), kFrame, 640, 360);
        EXPECT_LE(std::fabs(source.x - 640.5), 9 + 1e-3);
        EXPECT_LE(std::fabs(source.y - 360.5), 9 + 1e-3);
        if (i == 0)
            first = source;
        else
            EXPECT_NE(first, source);
    }
    EXPECT_EQ(at(*shake, 2.5, frame), frame);
    // The start of the range counts: 3.5 s into a range from 3 s is half a period.
    shake->setAnimationStart(MediaTime::makeWithSeconds(3, 600));
    const Point later = sourceAt(at(*shake, 3.5, frame), kFrame, 640, 360);
    EXPECT_LE(std::fabs(later.x - 640.5), 9 + 1e-3);
}

TEST(MotionEffects, TimeZeroPassesTheFrame)
{
    const Image frame = imagetest::ramps(kFrame);
    for (const char *name : {"ShakerFilter", "MoveAroundFilter", "ZoomPointFilter"}) {
        auto effect = motion(name, {{"inputTime", 0.0}});
        EXPECT_EQ(at(*effect, 0.5, frame), frame) << name;
    }
}

TEST(MotionEffects, MoveAndZoomAndZoomingPlaceTheFrameByTheirFormulas)
{
    struct Case
    {
        const char *what, *name;
        QVariantMap values;
        double t;
        double k, dx, dy; // the expected zoom about the centre and move; k 0: all black
        bool unchanged = false;
    };
    const double h = 720;
    const Case cases[] = {
        {"move up, no scaling", "MoveAroundFilter", {{"inputTime", 2.0}}, 1, 1, 0, 0.625 * h},
        {"a new period starts at rest", "MoveAroundFilter", {{"inputTime", 2.0}}, 2, 1, 0, 0},
        {"after the span", "MoveAroundFilter", {{"inputTime", 2.0}}, 2.5, 1, 0, 0, true},
        {"a negative time starts at the end", "MoveAroundFilter", {{"inputTime", -2.0}}, 0, 0, 0, 0},
        {"shrinking", "MoveAroundFilter", {{"inputTime", 1.0}, {"inputScale", 0.5}}, 0.5, 0.75, 0, 0.4375 * h},
        {"moving right", "MoveAroundFilter", {{"inputTime", 2.0}, {"inputAngleDirection", 90.0}}, 1, 1, 0.625 * 1280,
         0},
    };
    const Image frame = imagetest::ramps(kFrame);
    for (const Case &c : cases) {
        auto effect = motion(c.name, c.values);
        const Image out = at(*effect, c.t, frame);
        if (c.unchanged) {
            EXPECT_EQ(out, frame) << c.what;
            continue;
        }
        EXPECT_EQ(out.extent(), kFrame) << c.what;
        if (c.k == 0) {
            EXPECT_TRUE(isBlack(out, 640, 360)) << c.what;
            continue;
        }
        // A pixel inside the moved frame.
        const Point q{std::clamp(640.5 + c.dx, 10.5, 1269.5), std::clamp(360.5 + c.dy, 10.5, 709.5)};
        const Point expected = sourceOf(q, c.k, c.dx, c.dy);
        const Point source = sourceAt(out, kFrame, q.x, q.y);
        EXPECT_NEAR(source.x, expected.x, 1e-2) << c.what;
        EXPECT_NEAR(source.y, expected.y, 1e-2) << c.what;
    }
}

TEST(MotionEffects, ZoomingZoomsHoldsAndReturns)
{
    const Image frame = imagetest::ramps(kFrame);
    auto zooming = motion("ZoomPointFilter", {{"inputTime", 2.0}, {"inputStandby", 1.0}, {"inputReturn", 2.0},
                                              {"inputScale", 1.0}, {"inputCenterOffset", 1.0}});
    const struct
    {
        double t, k;
    } steps[] = {{1, 1.5}, {2.5, 2}, {4, 1.5}};
    for (const auto &step : steps) {
        const Point source = sourceAt(at(*zooming, step.t, frame), kFrame, 740, 360);
        EXPECT_NEAR(source.x, sourceOf({740.5, 360.5}, step.k, 0, 0).x, 1e-2) << step.t;
    }
    EXPECT_EQ(at(*zooming, 5.5, frame), frame);

    // No centre offset, direction 0: the top edge stays where it is.
    auto top = motion("ZoomPointFilter", {{"inputTime", 2.0}, {"inputScale", 1.0}});
    const Image out = at(*top, 1, frame);
    // The top row reads 720 − (720 − y) / 1.5 of the frame (a pixel below it, clear of
    // the edge's coverage).
    const Point source = sourceAt(out, kFrame, 640, 700);
    EXPECT_NEAR(source.y, 720 - 19.5 / 1.5, 1e-2);
    EXPECT_NEAR(source.x, 640 + 0.5 / 1.5, 1e-2);
}
