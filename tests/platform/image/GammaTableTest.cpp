#include "platform/image/GammaTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using colortone::GammaTable;

namespace {

float exactPower(float x, float p) { return std::copysign(std::pow(std::fabs(x), p), x); }

// Values over [−0.5, 1.5] in even steps (every table step several times over, plus both
// sides of the range), then ever smaller values down to 1e−9, where the steepest curves bend.
std::vector<float> sweep()
{
    std::vector<float> xs;
    for (int i = -100000; i <= 300000; ++i)
        xs.push_back(float(i) / 200000.0f);
    for (float x = 1e-9f; x < 1e-2f; x *= 1.01f) {
        xs.push_back(x);
        xs.push_back(-x);
    }
    xs.push_back(0.0f);
    xs.push_back(1.0f);
    xs.push_back(-1.0f);
    xs.push_back(1e6f);
    return xs;
}

} // namespace

// The lookup stands in for pow: within 1e−3 everywhere (the bound the table is built for is
// far tighter, so say 2e−4 to catch a table that only just passes), sign kept for negative
// values, exact outside [0, 1]; the run form gives the same bits as the single form.
TEST(GammaTable, StaysWithinATenthOfAThousandthOfPowAcrossTheRange)
{
    const std::vector<float> xs = sweep();
    const float powers[] = {0.25f, 0.5f, 1 / 1.2f, 0.75f, 1.0f, 1.5f, 1.9f, 2.2f, 4.0f, 10.0f, 0.05f, 0.0f, -0.5f, -2.0f, 400.0f};
    for (float p : powers) {
        SCOPED_TRACE(testing::Message() << "power " << p);
        const GammaTable table(p);
        std::vector<float> run = xs;
        table.apply(run.data(), int(run.size()));
        float worst = 0;
        for (size_t i = 0; i < xs.size(); ++i) {
            const float x = xs[i];
            const float want = exactPower(x, p);
            const float got = table(x);
            ASSERT_EQ(std::bit_cast<uint32_t>(run[i]), std::bit_cast<uint32_t>(got)) << "x " << x;
            if (x < 0 || x > 1 || !std::isfinite(want)) {
                ASSERT_EQ(got, want) << "x " << x << ": outside the table the power is exact";
                continue;
            }
            const float err = std::fabs(got - want) / std::max(1.0f, std::fabs(want));
            worst = std::max(worst, err);
            ASSERT_LE(err, 2e-4f) << "x " << x;
        }
        EXPECT_LE(worst, 1e-3f);
    }
}

// Power 1 is the identity, zero stays zero for positive powers, and a run that holds values
// outside the table's range (NaN among them) still gives every value its own result.
TEST(GammaTable, KeepsIdentityZeroAndNonFiniteValues)
{
    const GammaTable identity(1.0f);
    for (int i = 0; i <= 4096 * 3; ++i) {
        const float x = float(i) / float(4096 * 3);
        EXPECT_NEAR(identity(x), x, 1e-6f) << x;
    }
    const GammaTable gamma(1 / 1.2f);
    EXPECT_EQ(gamma(0.0f), 0.0f);
    EXPECT_EQ(gamma(1.0f), 1.0f);
    EXPECT_TRUE(std::isnan(gamma(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(gamma(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());

    std::vector<float> mixed{0.5f, -0.25f, std::numeric_limits<float>::quiet_NaN(), 1.75f, 1e-7f, 0.0f, 0.999f};
    std::vector<float> run = mixed;
    gamma.apply(run.data(), int(run.size()));
    for (size_t i = 0; i < mixed.size(); ++i) {
        const float want = exactPower(mixed[i], 1 / 1.2f);
        if (std::isnan(want))
            EXPECT_TRUE(std::isnan(run[i]));
        else
            EXPECT_NEAR(run[i], want, 2e-4f) << mixed[i];
    }
    // A non-finite power is computed exactly rather than tabulated.
    const GammaTable odd(std::numeric_limits<float>::infinity());
    EXPECT_EQ(odd(0.5f), exactPower(0.5f, std::numeric_limits<float>::infinity()));
}
