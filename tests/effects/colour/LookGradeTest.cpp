/*
 * Checks that an empty recipe gives a grade that passes four sample colours through unchanged, to
 * within 1e-6 per channel.
 */
#include "effects/colour/LookGrade.h"

#include <gtest/gtest.h>

namespace {

TEST(LookGrade, DefaultRecipeIsTheIdentity)
{
    const auto grade = LookGrade::fromRecipe(QString());
    ASSERT_TRUE(grade);
    for (float v : {0.0f, 0.25f, 0.5f, 1.0f}) {
        const float in[3] = {v, 1 - v, v * 0.5f};
        float out[3];
        grade->apply(in, out);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[k], in[k], 1e-6);
    }
}

} // namespace
