/*
 * Table-driven checks of three interpolation functions: angle turns in a chosen direction,
 * acceleratedCoordinate blends two coordinates, and fraction tells how far a value lies between
 * two ends. The tests share no state and each table row stands alone, so rows can be added or
 * reordered freely.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/KeyFrameInterpolation.h"

namespace {

struct AngleCase
{
    // t runs from 0 at the first angle to 1 at the second. With direction 0, 350 to 10 covers 20
    // degrees through 360, so t 0.75 gives 365, wrapped to 5.
    double from, to, t;
    qint64 direction;
    double expected;
};

TEST(KeyFrameInterpolation, AnglesTurnThroughTheEndsInTheirDirection)
{
    const AngleCase cases[] = {
        {350, 10, 0.5, 0, 360}, // v = 360 is not above 360
        {350, 10, 0.75, 0, 5},  {350, 10, 0.5, 1, 180}, {10, 350, 0.5, 1, 0}, // v = 0 is not below 0
        {10, 350, 0.75, 1, 355}, {10, 350, 0.5, 0, 180}, {10, 10, 0.3, 0, 10},  {10, 10, 0.3, 1, 10},
        {350, 10, 0.0, 0, 350}, {350, 10, 1.0, 0, 10},  {100, 200, 0.5, 7, 150}, // unknown direction: linear
    };
    for (const AngleCase &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to << " t " << c.t << " dir " << c.direction);
        EXPECT_NEAR(KeyFrameInterpolation::angle(c.from, c.to, c.t, c.direction), c.expected, 1e-9);
    }
}

TEST(KeyFrameInterpolation, AccelerationRunsAheadButNeverPassesTheTarget)
{
    const float a = 0.2f; // stored values are read in single precision
    EXPECT_NEAR(KeyFrameInterpolation::acceleratedCoordinate(double(0.2f), double(0.8f), 0.5, a), 0.8, 1e-6);
    // A plain blend would give 0.26 here; the acceleration brings it to 0.28.
    EXPECT_NEAR(KeyFrameInterpolation::acceleratedCoordinate(double(0.2f), double(0.8f), 0.1, a), 0.28, 1e-6);
    EXPECT_NEAR(KeyFrameInterpolation::acceleratedCoordinate(double(0.8f), double(0.2f), 0.5, a), 0.2, 1e-6);
    // No acceleration: the plain linear blend.
    EXPECT_NEAR(KeyFrameInterpolation::acceleratedCoordinate(0.2, 0.8, 0.5, 0.0), 0.5, 1e-12);
    for (double t = 0; t <= 1.0; t += 0.05)
        EXPECT_LE(KeyFrameInterpolation::acceleratedCoordinate(0.2, 0.8, t, 5.0), 0.8);
}

TEST(KeyFrameInterpolation, FractionIsClampedAndSafe)
{
    struct Case
    {
        // An empty span, an infinite end or a NaN position gives 0, while a reversed span still
        // works: (2 - 3) / (1 - 3) = 0.5.
        double start, end, current, expected;
    } const cases[] = {
        {1, 3, 2, 0.5}, {1, 3, 0, 0},  {1, 3, 5, 1},   {2, 2, 2, 0},  {2, 2, 9, 0},
        {1, 3, NAN, 0}, {1, INFINITY, 2, 0}, {3, 1, 2, 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.end << " " << c.current);
        EXPECT_DOUBLE_EQ(KeyFrameInterpolation::fraction(c.start, c.end, c.current), c.expected);
    }
}

} // namespace
