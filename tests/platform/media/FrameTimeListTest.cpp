#include "platform/media/FrameTimeList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

// Named after the file: unity builds compile it together with its neighbours.
namespace frametimelisttest {

// Times join the last run only when they keep its step, timescale and flags; anything not
// later than the last time, not a number, or a run whose last value would not fit is
// refused whole, and the list stays as it was.
TEST(FrameTimeList, RunsJoinOnlyWhereTheStepHoldsAndRefusalsChangeNothing)
{
    FrameTimeList list;
    EXPECT_EQ(list.lastAtOrBeforeSeconds(0.0), -1);
    EXPECT_EQ(list.firstAtOrAfter(MediaTime::zero()), 0u);
    ASSERT_TRUE(list.append(MediaTime::make(0, 30)));
    ASSERT_TRUE(list.append(MediaTime::make(1, 30)));
    ASSERT_TRUE(list.appendSteps(2, 1, 30, 3));    // the same step: the same run
    ASSERT_TRUE(list.append(MediaTime::make(6, 30))); // a step of 2: a new run
    ASSERT_TRUE(list.appendSteps(7, 1, 30, 1));    // a lone frame joins it
    ASSERT_TRUE(list.append(MediaTime::make(8, 30)));
    ASSERT_TRUE(list.append(MediaTime::make(90, 300))); // the next step, in another scale
    ASSERT_TRUE(list.appendSteps(13, 1, 40, 4));
    MediaTime rounded = MediaTime::make(23, 50);
    rounded.flags |= MediaTime::HasBeenRounded;
    ASSERT_TRUE(list.append(rounded));
    EXPECT_EQ(list.runCount(), 5u);

    const struct
    {
        const char *what;
        MediaTime t;
        int64_t count; // appendSteps of this many from t, step 1, when above 0
    } refused[] = {
        {"the last time again", rounded, 0},
        {"earlier", MediaTime::make(1, 5), 0},
        {"not a number", MediaTime::positiveInfinity(), 0},
        {"invalid", MediaTime::invalid(), 0},
        {"a run whose end does not fit", MediaTime::make(std::numeric_limits<int64_t>::max() - 2, 1), 5},
        {"a run starting at the last time", rounded, 3},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.count > 0 ? list.appendSteps(c.t.value, 1, c.t.timescale, c.count) : list.append(c.t));
        EXPECT_EQ(list.size(), 14u);
        EXPECT_EQ(list.runCount(), 5u);
    }

    const MediaTime expected[] = {
        MediaTime::make(0, 30),  MediaTime::make(1, 30),    MediaTime::make(2, 30),  MediaTime::make(3, 30),
        MediaTime::make(4, 30),  MediaTime::make(6, 30),    MediaTime::make(7, 30),  MediaTime::make(8, 30),
        MediaTime::make(90, 300), MediaTime::make(13, 40), MediaTime::make(14, 40), MediaTime::make(15, 40),
        MediaTime::make(16, 40), rounded,
    };
    ASSERT_EQ(list.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(list[i].value, expected[i].value) << i;
        EXPECT_EQ(list[i].timescale, expected[i].timescale) << i;
        EXPECT_EQ(list[i].flags, expected[i].flags) << i;
    }
    EXPECT_EQ(list.back().flags, rounded.flags);
    EXPECT_EQ(list.firstAtOrAfter(MediaTime::make(5, 30)), 5u);
    EXPECT_EQ(list.firstAtOrAfter(MediaTime::make(1, 1)), 14u);
    EXPECT_EQ(list.lastAtOrBeforeSeconds(5.5 / 30), 4);
    EXPECT_EQ(list.lastAtOrBeforeSeconds(100.0), 13);
    EXPECT_EQ(list.lastAtOrBeforeSeconds(std::numeric_limits<double>::quiet_NaN()), -1);
}

} // namespace frametimelisttest
