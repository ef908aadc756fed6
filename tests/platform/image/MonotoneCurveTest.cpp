#include "platform/image/MonotoneCurve.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using colortone::MonotoneCurve;

// A curve of `points` points going up and down, so that every interval has a shape of its own.
MonotoneCurve wavy(int points)
{
    std::vector<std::pair<double, double>> p;
    for (int i = 0; i < points; ++i)
        p.emplace_back(double(i) / (points - 1), 0.5 + 0.4 * std::sin(i * 1.7));
    return MonotoneCurve(std::move(p));
}

// Per pixel, a curve of up to kMaxPieces intervals is its intervals' polynomials: the cubic
// through the points to within a float's precision.
TEST(MonotoneCurve, PixelValuesFollowTheCubic)
{
    for (const int points : {2, 5, MonotoneCurve::kMaxPieces + 1}) {
        const MonotoneCurve curve = wavy(points);
        for (int i = 0; i <= 10000; ++i) {
            const double x = i / 10000.0;
            ASSERT_NEAR(curve(float(x)), curve.evaluate(float(x)), 2e-6) << points << " points, x " << x;
        }
    }
}

// The run forms are the single form without branches: the same bits for every value, on both
// sides of the ends, at the points themselves and beside them, and for NaN (which takes the
// first end). Evenly spaced points from 0 (quarters, eighths), points spaced otherwise, an
// end of −0 (which the polynomials do not give), sixteen intervals and a tabulated curve.
TEST(MonotoneCurve, RunFormGivesTheSameValuesAsTheSingleForm)
{
    const MonotoneCurve curves[] = {MonotoneCurve({{0, 0.1}, {0.25, 0.3}, {0.5, 0.6}, {0.75, 0.8}, {1, 0.9}}),
                                    MonotoneCurve({{0, 0}, {0.125, 0.3}, {0.25, 0.1}}),
                                    MonotoneCurve({{0, 0.2}, {1.0 / 3, 0.5}, {2.0 / 3, 0.6}, {1, 0.7}}),
                                    MonotoneCurve({{0.2, 0.9}, {0.4, 0.1}, {0.9, 0.5}}),
                                    MonotoneCurve({{-1, 0.1}, {0, 0.5}, {1, 0.8}}),
                                    MonotoneCurve({{0, 0}, {0.286, 0.219}, {0.5, 0.46}, {0.639, 0.643}, {1, 1}}),
                                    MonotoneCurve({{0, 0.5}, {0.5, 0.2}, {1, -0.0}}),
                                    MonotoneCurve({{0, -0.0}, {0.25, 0.4}, {1, 1}}),
                                    wavy(MonotoneCurve::kMaxPieces + 1), wavy(40)};
    // The odd values both first and last, so that the sixteen-at-a-time part of a run and its
    // tail each meet them.
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::infinity(), -0.0f, 1e30f, -1e30f};
    std::vector<float> xs(std::begin(odd), std::end(odd));
    for (int i = -2000; i <= 12000; ++i)
        xs.push_back(float(i) / 10000.0f);
    for (const float x : {-1.0f, 0.0f, 0.125f, 0.25f, 0.2f, 1.0f / 3, 0.4f, 0.5f, 2.0f / 3, 0.75f, 0.9f, 1.0f})
        xs.insert(xs.end(), {std::nextafter(x, -1.0f), x, std::nextafter(x, 2.0f)});
    xs.insert(xs.end(), std::begin(odd), std::end(odd));
    for (const MonotoneCurve &curve : curves) {
        std::vector<float> run = xs;
        curve.apply(run.data(), int(run.size()));
        // The three planes of a span, each its own part of the values.
        const size_t third = xs.size() / 3;
        std::vector<float> planes = xs;
        curve.apply(planes.data(), planes.data() + third, planes.data() + 2 * third, int(third));
        for (size_t i = 0; i < xs.size(); ++i) {
            const uint32_t single = std::bit_cast<uint32_t>(curve(xs[i]));
            ASSERT_EQ(std::bit_cast<uint32_t>(run[i]), single) << "x " << xs[i];
            if (i < 3 * third) {
                ASSERT_EQ(std::bit_cast<uint32_t>(planes[i]), single) << "x " << xs[i] << " in planes";
            }
        }
    }
}
