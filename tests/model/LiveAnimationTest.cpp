// The live animation's motions, its cycle, the inverse that re-anchors the start point and
// the placement of every render, on a component with a fake pad and a fake rectangle entry.

#include "model/LiveAnimation.h"
#include "support/FakePositionPad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace liveanimationtest {
namespace {

using Motion = LiveAnimation::Motion;

using Pad = FakePositionPad;

// The effect's defaults: speed 0.1, no acceleration, 5 s cycles, one repeat, R 0.25.
LiveAnimation::Inputs defaults(quint64 index)
{
    LiveAnimation::Inputs in;
    in.index = index;
    in.duration = 5, in.repeat = 1, in.speed = 0.1f, in.acceleration = 0, in.circleStart = 0, in.circleRadius = 0.25f;
    return in;
}

MediaTime at(double seconds) { return MediaTime::makeWithSeconds(seconds, 600); }

struct Animated
{
    LiveAnimation live;
    Pad pad{QPointF(0.5, 0.5)};
    // The standard component, or the layer effects' one.
    explicit Animated(bool layer = false) : live(layer ? LiveAnimation::forLayers() : LiveAnimation())
    {
        live.setTimeScale(600);
        live.setAnimationStart(at(10));
        live.placement().setMousePositionView(&pad);
    }
    // The point at `seconds` after the animation's start.
    QPointF pointAfter(double seconds, const LiveAnimation::Inputs &in)
    {
        live.setCurrentTime(at(10 + seconds));
        return live.animatedPoint(in);
    }
};

void expectNear(QPointF actual, QPointF expected, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

TEST(LiveAnimation, TheMenuAndItsMotions)
{
    LiveAnimation live;
    EXPECT_TRUE(live.liveMenu().isEmpty());
    live.createLiveMenu();
    live.createLiveMenu();
    ASSERT_EQ(live.liveMenu().size(), 13);
    EXPECT_EQ(live.liveMenu().first(), QStringLiteral("No animation"));
    EXPECT_EQ(live.liveMenu().at(9), QStringLiteral("Reversed Clockwise Spiral"));
    EXPECT_EQ(live.liveMenu().last(), QStringLiteral("Spring"));
    EXPECT_EQ(live.motionAt(12), Motion::Spring);
    EXPECT_EQ(live.motionAt(13), Motion::OutsideMenu);
    // A menu moves by the titles it knows and leaves an unknown item where it is.
    QStringList longer = LiveAnimation::standardMenu();
    longer.insert(11, QStringLiteral("Wobble"));
    const LiveAnimation other(longer);
    EXPECT_EQ(other.motionAt(11), Motion::Unmoved);
    EXPECT_EQ(other.motionAt(12), Motion::Rebound);

    // The layer effects' 23 items: ten rotations before "Rebound".
    LiveAnimation layer = LiveAnimation::forLayers();
    layer.createLiveMenu();
    ASSERT_EQ(layer.liveMenu().size(), 23);
    EXPECT_EQ(layer.liveMenu().at(11), QStringLiteral("Rotate Clockwise"));
    EXPECT_EQ(layer.liveMenu().at(20), QStringLiteral("Rotate Down Counterclockwise"));
    EXPECT_EQ(layer.liveMenu().at(21), QStringLiteral("Rebound"));
    EXPECT_EQ(layer.motionAt(22), Motion::Spring);
    EXPECT_EQ(layer.motionAt(23), Motion::OutsideMenu);
    EXPECT_EQ(LiveAnimation::movementOf(layer.motionAt(17)), Motion::MoveUp);
    EXPECT_FALSE(LiveAnimation::moves(layer.motionAt(12)));
}

// The layer family: the moves, turns and cycles a new user sees, and the inverse for every
// item of both menus.
TEST(LiveAnimation, LayerMotionsTurnAndReanchor)
{
    LiveAnimation::Inputs right = defaults(1);
    right.speed = 0.125f;
    for (const auto &[repeat, e, x] : {std::tuple{1.0f, 2.0, 0.45}, {1.0f, 7.0, 0.825}, {2.0f, 7.0, 0.45},
                                        {2.0f, 12.0, 0.825}}) {
        Animated a(true);
        a.live.setStartPoint(QPointF(0.2, 0.5));
        right.repeat = repeat;
        a.live.setCurrentTime(at(10 + e));
        const auto placed = a.live.layerPoint(right);
        expectNear(placed.point, QPointF(x, 0.5));
        EXPECT_TRUE(placed.acts);
        EXPECT_EQ(placed.turn, 0.0);
    }

    // A quarter turn at s = 0.25: clockwise is negative; the rotations in place stay on the pad.
    auto spin = defaults(11);
    spin.speed = 1;
    Animated a(true);
    a.live.setCurrentTime(at(10.25));
    auto placed = a.live.layerPoint(spin);
    EXPECT_NEAR(placed.turn, -M_PI / 2, 1e-9);
    expectNear(placed.point, a.pad.mousePoint());
    spin.index = 14; // right, counterclockwise
    a.live.setStartPoint(QPointF(0.1, 0.1));
    placed = a.live.layerPoint(spin);
    EXPECT_NEAR(placed.turn, M_PI / 2, 1e-9);
    expectNear(placed.point, QPointF(0.35, 0.1));
    // A cycle without length is no motion at all: the pad's point, no turn.
    spin.duration = 0;
    placed = a.live.layerPoint(spin);
    EXPECT_FALSE(placed.acts);
    EXPECT_EQ(placed.turn, 0.0);
    expectNear(placed.point, a.pad.mousePoint());

    // The inverse of the placement for every item, at moments inside and after the cycles.
    for (quint64 k = 0; k < 23; ++k) {
        for (double t : {0.0, 1.3, 4.9, 7.0}) {
            Animated b(true);
            b.live.setStartPoint(QPointF(0.1, 0.9));
            b.pad.setMousePoint(QPointF(0.62, 0.37));
            const auto in = defaults(k);
            b.live.updateStartPointForLiveAnimationWithTime(at(10 + t), in);
            b.live.setCurrentTime(at(10 + t));
            expectNear(b.live.layerPoint(in).point, QPointF(0.62, 0.37), 1e-9);
        }
    }
    // Nothing to anchor for "No animation" and the rotations in place.
    for (quint64 k : {0, 11, 12}) {
        Animated b(true);
        b.live.setStartPoint(QPointF(0.2, 0.2));
        b.live.updateStartPointForLiveAnimationWithTime(at(3), defaults(k));
        expectNear(b.live.startPoint(), QPointF(0.2, 0.2));
    }
}

PathRecordRef pathWithTimes(const QList<double> &seconds)
{
    auto path = std::make_shared<PathRecord>();
    for (double s : seconds) {
        path->pathPercentPoints.append(QPointF(s / 10, 1 - s / 10));
        path->pathTimes.append(MediaTime::makeWithSeconds(s, 600));
    }
    return path;
}

TEST(LiveAnimation, FollowingAPath)
{
    const PathRecordRef path = pathWithTimes({0, 1, 2});
    const QPointF first(0, 1), second(0.1, 0.9), last(0.2, 0.8);
    quint64 index = LiveAnimation::notFound;
    expectNear(LiveAnimation::dueSample(*path, 1.5, false, &index), second);
    expectNear(LiveAnimation::dueSample(*path, 5, false, &index), last);
    expectNear(LiveAnimation::dueSample(*path, -0.1, false, &index), last);
    expectNear(LiveAnimation::dueSample(*path, 0, false, &index), first);
    EXPECT_EQ(index, LiveAnimation::notFound) << "the preview searches from the start";
    expectNear(LiveAnimation::dueSample(PathRecord(), 1, false, &index), QPointF(0, 0));
    // A sample without a time lies at zero; without a point it reads as (0, 0).
    PathRecord ragged = *path;
    ragged.pathPercentPoints.removeLast();
    expectNear(LiveAnimation::dueSample(ragged, 2.5, false, &index), QPointF(0, 0));

    // An export resumes where the previous frame stopped.
    for (const auto &[e, expected] : {std::pair{0.0, 0ull}, {0.5, 0ull}, {1.0, 1ull}, {2.5, 2ull}}) {
        LiveAnimation::dueSample(*path, e, true, &index);
        EXPECT_EQ(index, expected) << e;
    }

    // The layer family on a path: the motions stand still, the rotations in place turn the
    // layer only while the path runs, and the point is the due sample.
    Animated a(true);
    a.live.setCurrentPath(path);
    auto spin = defaults(11);
    spin.speed = 0.25f;
    for (const auto &[e, point, turned] :
         {std::tuple{1.5, second, -M_PI * 0.75}, {2.0, last, -M_PI}, {9.0, last, -M_PI}}) {
        a.live.setCurrentTime(at(10 + e));
        const auto placed = a.live.layerPathPoint(spin);
        expectNear(placed.point, point);
        expectNear(a.live.startPoint(), point);
        EXPECT_NEAR(placed.turn, turned, 1e-9) << e;
        EXPECT_EQ(placed.cycle, 2.0);
    }
    a.live.setCurrentTime(at(11.5));
    const auto moving = a.live.layerPathPoint(defaults(1));
    expectNear(moving.point, second);
    EXPECT_FALSE(moving.acts);
    EXPECT_EQ(moving.turn, 0.0);
    EXPECT_EQ(a.live.liveAnimationDuration(), at(2));

    // The standard family follows the path too, the pad showing where the effect stands.
    Animated s;
    s.live.setCurrentPath(path);
    s.live.setCurrentTime(at(11.2));
    s.live.affineTransformForRectSize(Size{10, 10}, Size{100, 100}, defaults(0));
    expectNear(s.pad.mousePoint(), second);

    // Opening the live menu with a path offers only the items that act.
    const QList<bool> withPath = LiveAnimation::itemsEnabledWhenMenuOpens(23, true);
    for (int k = 0; k < 23; ++k)
        EXPECT_EQ(withPath.at(k), k == 0 || k == 11 || k == 12) << k;
    EXPECT_EQ(LiveAnimation::itemsEnabledWhenMenuOpens(23, false), QList<bool>(23, true));
}

TEST(LiveAnimation, CyclesRepeatsAndTheEndOfTheAnimation)
{
    Animated a;
    const QPointF start(0.3, 0.4);
    a.live.setStartPoint(start);
    const auto right = defaults(1);
    expectNear(a.pointAfter(2, right), start + QPointF(0.2, 0));
    expectNear(a.pointAfter(5, right), start + QPointF(0.5, 0), 1e-6);
    expectNear(a.pointAfter(60, right), start + QPointF(0.5, 0), 1e-6);

    auto still = right;
    still.repeat = 0; // at the end of a cycle from the first frame
    expectNear(a.pointAfter(0, still), start + QPointF(0.5, 0), 1e-6);

    auto twice = right;
    twice.repeat = 2; // a whole cycle below the limit is the start of the next one
    expectNear(a.pointAfter(5, twice), start);

    auto oneAndHalf = right;
    oneAndHalf.repeat = 1.5f;
    expectNear(a.pointAfter(6, oneAndHalf), start + QPointF(0.1, 0), 1e-6);
    expectNear(a.pointAfter(7.6, oneAndHalf), start + QPointF(0.5, 0), 1e-6);

    // No cycle length: nothing moves, a circle sits at its start angle.
    auto circle = defaults(5);
    circle.duration = 0, circle.circleStart = 90;
    expectNear(a.pointAfter(3, circle), start + QPointF(0.25, -0.25));
    EXPECT_EQ(a.live.liveAnimationDuration(), MediaTime::zero());

    // The duration is stored in whole time-scale units.
    auto odd = right;
    odd.duration = 1.0001f;
    a.pointAfter(0.5, odd);
    EXPECT_EQ(a.live.liveAnimationDuration(), MediaTime::make(600, 600));
}

TEST(LiveAnimation, ShapesOfTheMotions)
{
    auto in = defaults(7);
    in.speed = 1, in.duration = 100;
    // s = 1 turn: the spiral's radius is R squared.
    const QPointF spiral = LiveAnimation::offset(Motion::ClockwiseSpiral, 1, 100, in);
    EXPECT_NEAR(std::hypot(spiral.x(), spiral.y()), 0.0625, 1e-9);
    // The reversed spiral runs the cycle backwards.
    expectNear(LiveAnimation::offset(Motion::ReversedClockwiseSpiral, 99, 100, in), spiral, 1e-9);
    // Circles pass through the start point with its centre R below.
    const QPointF quarter = LiveAnimation::offset(Motion::ClockwiseCircle, 0.25, 100, in);
    expectNear(quarter, QPointF(0.25, -0.25), 1e-9);
    expectNear(LiveAnimation::offset(Motion::CounterclockwiseCircle, 0.25, 100, in), QPointF(-0.25, -0.25), 1e-9);
    // The rebound first touches its rest R below the start at s = 1/8 (1.25 s at speed 0.1)
    // and never swings below it; the spring does.
    const auto rebound = defaults(11);
    EXPECT_NEAR(LiveAnimation::offset(Motion::Rebound, 1.25, 5, rebound).y(), -0.25, 1e-7);
    for (double u = 0; u < 5; u += 0.05)
        EXPECT_GE(LiveAnimation::offset(Motion::Rebound, u, 5, rebound).y(), -0.25 - 1e-12);
    EXPECT_LT(LiveAnimation::offset(Motion::Spring, 2.5, 5, defaults(12)).y(), -0.25);
    expectNear(LiveAnimation::offset(Motion::Spring, 0, 5, defaults(12)), QPointF(0, 0), 1e-12);
}

TEST(LiveAnimation, TheInverseReanchorsOnThePad)
{
    for (quint64 k = 1; k <= 12; ++k) {
        for (double t : {0.0, 1.3, 4.9, 7.0}) {
            Animated a;
            a.live.setStartPoint(QPointF(0.1, 0.9));
            const auto in = defaults(k);
            a.pad.setMousePoint(QPointF(0.62, 0.37));
            a.live.updateStartPointForLiveAnimationWithTime(at(10 + t), in);
            a.live.setCurrentTime(at(10 + t));
            a.live.affineTransformForRectSize(Size{10, 10}, Size{100, 100}, in);
            expectNear(a.pad.mousePoint(), QPointF(0.62, 0.37), 1e-9);
        }
    }
    // Before the animation's start the time counts as 0.
    Animated a;
    const auto right = defaults(1);
    a.live.updateStartPointForLiveAnimationWithTime(at(3), right);
    expectNear(a.live.startPoint(), QPointF(0.5, 0.5));
    // "No animation" leaves everything, an index past the motions the start point.
    a.live.setStartPoint(QPointF(0.2, 0.2));
    a.live.updateStartPointForLiveAnimationWithTime(at(12), defaults(0));
    a.live.updateStartPointForLiveAnimationWithTime(at(12), defaults(13));
    expectNear(a.live.startPoint(), QPointF(0.2, 0.2));
}

TEST(LiveAnimation, PlacementPublishesTheRectangleAndMovesThePad)
{
    Animated a;
    auto entry = std::make_shared<VideoRectangleEntry>();
    a.live.placement().setPositionDictionary(entry);

    // Without a motion the pad is the source: the start point follows it, nothing is written.
    a.live.setCurrentTime(at(11));
    const AffineTransform t = a.live.affineTransformForRectSize(Size{270, 270}, Size{1920, 1080}, defaults(0));
    EXPECT_EQ(t, AffineTransform::makeTranslation(825, 405));
    EXPECT_EQ(a.live.placement().imageRect(), Rect(825, 405, 270, 270));
    EXPECT_EQ(a.live.startPoint(), QPointF(0.5, 0.5));
    EXPECT_EQ(entry->objectRect, Rect());
    EXPECT_EQ(a.pad.moves, 0);

    // A motion writes the entry and moves the pad's dot, once per change.
    a.live.affineTransformForRectSize(Size{270, 270}, Size{1920, 1080}, defaults(1));
    EXPECT_EQ(entry->objectRect, a.live.placement().imageRect());
    EXPECT_EQ(a.pad.moves, 1);
    EXPECT_EQ(a.pad.redraws, 1);
    a.live.affineTransformForRectSize(Size{270, 270}, Size{1920, 1080}, defaults(1));
    EXPECT_EQ(a.pad.moves, 1) << "the pad already shows the point";

    // Blocked for an export: the rectangle moves, the entry and the pad stay.
    const Rect published = entry->objectRect;
    const QPointF shown = a.pad.mousePoint();
    a.live.placement().setFilterHasBlockedParameters(true);
    a.live.setCurrentTime(at(13));
    a.live.affineTransformForRectSize(Size{540, 540}, Size{3840, 2160}, defaults(1));
    EXPECT_NE(a.live.placement().imageRect(), published);
    EXPECT_EQ(entry->objectRect, published);
    EXPECT_EQ(a.pad.mousePoint(), shown);

    // An index past the motions centres the picture on the frame's origin.
    a.live.placement().setFilterHasBlockedParameters(false);
    const QPointF start = a.live.startPoint();
    a.live.affineTransformForRectSize(Size{10, 10}, Size{100, 100}, defaults(13));
    EXPECT_EQ(a.live.placement().imageRect(), Rect(-5, -5, 10, 10));
    EXPECT_EQ(a.live.startPoint(), start);
}

} // namespace
} // namespace liveanimationtest
