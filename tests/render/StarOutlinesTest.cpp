// The polygon corners and the star outline.
#include "render/StarOutlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

// Named after the file: unity builds compile it together with its neighbours.
namespace staroutlinestest {

namespace {

void expectPoints(const QList<QPointF> &actual, const QList<QPointF> &expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (qsizetype i = 0; i < actual.size(); ++i) {
        EXPECT_NEAR(actual[i].x(), expected[i].x(), 1e-3) << "point " << i;
        EXPECT_NEAR(actual[i].y(), expected[i].y(), 1e-3) << "point " << i;
    }
}

// The points of an outline in the order they were added (the closing segment adds none).
QList<QPointF> pointsOf(const Path &path)
{
    QList<QPointF> points;
    const QPainterPath &p = path.painterPath();
    for (int i = 0; i < p.elementCount(); ++i)
        points.append(QPointF(p.elementAt(i).x, p.elementAt(i).y));
    return points;
}

QPointF polar(double degrees, double r)
{
    const double a = degrees * std::numbers::pi / 180;
    return {r * std::cos(a), r * std::sin(a)};
}

const QList<QPointF> kPentagon{{-100, 0}, {-30.902, 95.106}, {80.902, 58.779}, {80.902, -58.779}, {-30.902, -95.106}, {-100, 0}};
const QList<QPointF> kInner{{-40.451, -29.389}, {-40.451, 29.389}, {15.451, 47.553}, {50, 0}, {15.451, -47.553}, {-40.451, -29.389}};

} // namespace

TEST(StarOutlines, PolygonCorners)
{
    EXPECT_DOUBLE_EQ(StarOutlines::degree2radians(180), std::numbers::pi);
    expectPoints(StarOutlines::polygonPointArray(5, 0, 0, 100, 0), kPentagon);
    // The star's inner corners: half the radius, turned by half a point.
    expectPoints(StarOutlines::polygonPointArray(5, 0, 0, 50, 36), kInner);
    // Moved with its centre; a square with a quarter-turn adjustment.
    QList<QPointF> moved;
    for (const QPointF &p : kPentagon)
        moved.append(p + QPointF(7, -3));
    expectPoints(StarOutlines::polygonPointArray(5, 7, -3, 100, 0), moved);
    expectPoints(StarOutlines::polygonPointArray(4, 0, 0, 1, 90), {{0, -1}, {-1, 0}, {0, 1}, {1, 0}, {0, -1}});
    EXPECT_TRUE(StarOutlines::polygonPointArray(0, 0, 0, 1, 0).isEmpty());
}

// From the leftmost outer point, inner and outer corners alternate: outer points at 180, 108,
// 36, 324, 252 and 180°, inner corners at 216, 144, 72, 0 and 288° between them; a
// translation moves every point.
TEST(StarOutlines, StarOutline)
{
    const Path star = StarOutlines::starPathWithCenterX(0, 0, 100, 5, 0.5, AffineTransform::identity());
    QList<QPointF> expected{kPentagon.first()};
    for (int k = 0; k <= 5; ++k)
        expected << kInner[k] << kPentagon[k];
    const QList<QPointF> points = pointsOf(star);
    ASSERT_GE(points.size(), expected.size());
    expectPoints(points.mid(0, expected.size()), expected);
    for (double degrees : {108.0, 36.0, 324.0, 252.0})
        EXPECT_TRUE(std::any_of(points.begin(), points.end(),
                                [&](const QPointF &p) { return (p - polar(degrees, 100)).manhattanLength() < 1e-3; }))
            << degrees;
    // Filled by the non-zero rule: the middle and the points are inside, between points not.
    EXPECT_TRUE(star.containsPoint({0, 0}));
    EXPECT_TRUE(star.containsPoint(polar(36, 90)));
    EXPECT_FALSE(star.containsPoint(polar(0, 70)));

    const Path moved = StarOutlines::starPathWithCenterX(0, 0, 100, 5, 0.5, AffineTransform::makeTranslation(10, 20));
    QList<QPointF> shifted;
    for (const QPointF &p : points)
        shifted.append(p + QPointF(10, 20));
    expectPoints(pointsOf(moved).mid(0, expected.size()), shifted.mid(0, expected.size()));
    // No points, no outline (a fresh path may still hold the engine's opening move to the origin).
    EXPECT_TRUE(StarOutlines::starPathWithCenterX(0, 0, 100, 0, 0.5, AffineTransform::identity()).boundingBox().isEmpty());
}

} // namespace staroutlinestest
