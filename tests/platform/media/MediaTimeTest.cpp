/*
 * Checks times kept as a whole value over a timescale, and the half-open ranges built from them.
 * Besides numbers a time can be infinite, indefinite or invalid, and much of the testing is about
 * how these kinds mix. Most checks run from tables whose rows carry the input and the expected
 * fields, with a trace naming the failing row. The same rules return throughout: rounding goes
 * half away from zero by default and is flagged, arithmetic that overflows turns infinite, and an
 * invalid operand makes the result invalid.
 */
#include <gtest/gtest.h>

#include "platform/media/MediaTime.h"
#include "platform/media/TimeRange.h"

#include <cmath>
#include <limits>
#include <ostream>

// Readable failures: "200/600", "+inf", "invalid".
void PrintTo(const MediaTime &t, std::ostream *os)
{
    // The kinds are tested before the fraction is printed, since value and timescale say nothing
    // for a time that is not a number. GoogleTest finds this function through the namespace of
    // MediaTime, so it has to stay outside the unnamed namespace below.
    if (!t.isValid())
        *os << "invalid";
    else if (t.isPositiveInfinity())
        *os << "+inf";
    else if (t.isNegativeInfinity())
        *os << "-inf";
    else if (t.isIndefinite())
        *os << "indefinite";
    else
        *os << t.value << "/" << t.timescale << (t.hasBeenRounded() ? " (rounded)" : "");
}

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

MediaTime T(int64_t v, int32_t s) { return MediaTime::make(v, s); }

// The value is compared only when the row is valid; in the other rows it is a filler.
struct SecondsCase { double seconds; int32_t scale; int64_t value; bool valid; };

TEST(MediaTime, MakeWithSecondsRoundsHalfAwayAndRejectsNonNumbers)
{
    // The ties show the direction: 2.5 goes to 3 and -2.5 to -3, and half of 1/600 s goes up to 1.
    // At 1e300 the value would not fit in 64 bits, which gives an invalid time here, not an
    // infinite one.
    const SecondsCase cases[] = {
        {1.0 / 3.0, 600, 200, true},
        {2.5, 1, 3, true},
        {-2.5, 1, -3, true},
        {0.5 / 600.0, 600, 1, true},
        {1.49, 1, 1, true},
        {0.0, 44100, 0, true},
        {kNaN, 600, 0, false},
        {kInf, 600, 0, false},
        {-kInf, 600, 0, false},
        {1.0, 0, 0, false},
        {1.0, -600, 0, false},
        {1e300, 600, 0, false},
        {-1e300, 600, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " @ " << c.scale);
        const MediaTime t = MediaTime::makeWithSeconds(c.seconds, c.scale);
        ASSERT_EQ(t.isValid(), c.valid);
        if (c.valid) {
            // Fields are compared one by one because == treats 1/3 and 200/600 as the same time
            // and would miss a wrong timescale.
            EXPECT_EQ(t.value, c.value);
            EXPECT_EQ(t.timescale, c.scale);
        }
    }
    EXPECT_FALSE(MediaTime::make(1, 0).isValid());
    // NaN is unequal even to itself, so it needs isnan, not EXPECT_EQ.
    EXPECT_TRUE(std::isnan(MediaTime::invalid().seconds()));
    EXPECT_TRUE(std::isnan(MediaTime::indefinite().seconds()));
    EXPECT_EQ(MediaTime::positiveInfinity().seconds(), kInf);
    EXPECT_DOUBLE_EQ(T(3, 4).seconds(), 0.75);
}

// A frame at a rate a movie states: whole rates and their 1000/1001 rates exactly (a
// nominal rate read from a file is a float a little off), anything else to a 600000th of a
// second; no frame for a rate that is not a positive number.
TEST(MediaTime, FrameDurationOfARateIsExactForTheRatesMoviesUse)
{
    struct Case
    {
        double rate;
        int64_t value;
        int32_t scale;
    };
    // 30000/1001 is 29.97002997..., and 24000/1001 is 23.976024, so the rates given here are near
    // misses that must snap to the exact fraction. 12.5 has no such neighbour and gives 600000 /
    // 12.5 = 48000. A scale of 0 marks the rates that have no frame.
    const Case cases[] = {
        {30, 1, 30},          {25, 1, 25},         {double(29.97003f), 1001, 30000}, {23.976, 1001, 24000},
        {59.94, 1001, 60000}, {60.0004, 1, 60},    {12.5, 48000, 600000},            {0.5, 1200000, 600000},
        {0, 0, 0},            {-30, 0, 0},         {kNaN, 0, 0},                     {kInf, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        const MediaTime frame = MediaTime::frameDurationOfRate(c.rate);
        if (c.scale == 0) {
            EXPECT_FALSE(frame.isValid());
        } else {
            EXPECT_EQ(frame.value, c.value);
            EXPECT_EQ(frame.timescale, c.scale);
        }
    }
}

TEST(MediaTime, CompareOrdersEveryKindExactly)
{
    // Strictly increasing, with invalid last.
    const MediaTime ordered[] = {
        MediaTime::negativeInfinity(),
        T(std::numeric_limits<int64_t>::min(), 1),
        T(-1, 1),
        T(0, 1),
        T(1, 44100),
        T(1, 600),
        T(200, 600),
        T(1, 2),
        T(std::numeric_limits<int64_t>::max(), 1),
        MediaTime::indefinite(),
        MediaTime::positiveInfinity(),
        MediaTime::invalid(),
    };
    const size_t n = std::size(ordered);
    // Every pair is tried both ways, 144 in all, so this also proves that swapping the operands
    // flips the sign and that each entry equals itself.
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            SCOPED_TRACE(testing::Message() << i << " vs " << j);
            EXPECT_EQ(MediaTime::compare(ordered[i], ordered[j]), i < j ? -1 : (i > j ? 1 : 0));
        }
    // Equal as rationals whatever the timescale; a hand-made zero-timescale number is invalid.
    EXPECT_EQ(T(1, 3), T(200, 600));
    // Two invalid times compare equal, unlike two NaNs.
    EXPECT_EQ(MediaTime::compare(MediaTime{5, 0, MediaTime::Valid}, MediaTime::invalid()), 0);
    // Values near the int64 limits must not overflow while cross-multiplying.
    EXPECT_LT(T(std::numeric_limits<int64_t>::max() - 1, std::numeric_limits<int32_t>::max()),
              T(std::numeric_limits<int64_t>::max(), std::numeric_limits<int32_t>::max()));
}

struct ArithCase { const char *what; MediaTime result; MediaTime expected; };

TEST(MediaTime, AddAndSubtract)
{
    const MediaTime inf = MediaTime::positiveInfinity(), ninf = MediaTime::negativeInfinity();
    const MediaTime bad = MediaTime::invalid(), indef = MediaTime::indefinite();
    // In the first row the smallest common timescale of 600 and 44100 is 88200, so the sum is 147
    // + 2 = 149. Opposite infinities cancel to invalid, while an infinity absorbs a number.
    const ArithCase cases[] = {
        {"1/600 + 1/44100 exact", T(1, 600) + T(1, 44100), T(149, 88200)},
        {"same scale", T(1, 600) + T(2, 600), T(3, 600)},
        {"subtract across scales", T(1, 2) - T(1, 3), T(1, 6)},
        {"+inf + -inf", inf + ninf, bad},
        {"+inf - +inf", inf - inf, bad},
        {"+inf + number", inf + T(5, 1), inf},
        {"number - +inf", T(5, 1) - inf, ninf},
        {"indefinite + number", indef + T(5, 1), indef},
        {"invalid + number", bad + T(1, 1), bad},
        {"number - invalid", T(1, 1) - bad, bad},
        {"overflow to +inf", T(std::numeric_limits<int64_t>::max(), 1) + T(1, 1), inf},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing by value lets invalid and infinite results be checked in the same way as
        // numbers.
        EXPECT_EQ(MediaTime::compare(c.result, c.expected), 0);
    }
    const MediaTime exact = T(1, 600) + T(1, 44100);
    // The table would accept any equal fraction, so the exact timescale and value are pinned here.
    EXPECT_EQ(exact.timescale, 88200);
    EXPECT_EQ(exact.value, 149);
    EXPECT_FALSE(exact.hasBeenRounded());

    // Two large coprime timescales have no common one within int32: rounded and flagged.
    const MediaTime rounded = T(1, 2147483647) + T(1, 2147483646);
    EXPECT_TRUE(rounded.isNumeric());
    EXPECT_TRUE(rounded.hasBeenRounded());
    // The sum falls back to the larger of the two timescales. There the second term is a hair over
    // 1, so the total rounds to 2.
    EXPECT_EQ(rounded.timescale, 2147483647);
    EXPECT_EQ(rounded.value, 2);
}

TEST(MediaTime, MultiplyConvertAndExtremes)
{
    const MediaTime m = MediaTime::multiplyByFloat64(T(600, 600), 0.5);
    EXPECT_EQ(m.value, 300);
    EXPECT_EQ(m.timescale, 600);
    EXPECT_EQ(MediaTime::multiplyByFloat64(T(1, 600), 2.5).value, 3); // rounds half away
    EXPECT_TRUE(MediaTime::multiplyByFloat64(T(1, 600), 2.5).hasBeenRounded());
    EXPECT_FALSE(MediaTime::multiplyByFloat64(T(1, 600), kNaN).isValid());
    EXPECT_TRUE(MediaTime::multiplyByFloat64(T(1, 1), 1e300).isPositiveInfinity());
    // A negative factor flips the sign of an infinity.
    EXPECT_TRUE(MediaTime::multiplyByFloat64(MediaTime::positiveInfinity(), -2).isNegativeInfinity());

    const MediaTime c = MediaTime::convertScale(T(1, 3), 600);
    EXPECT_EQ(c.value, 200);
    EXPECT_FALSE(c.hasBeenRounded());
    const MediaTime d = MediaTime::convertScale(T(1, 44100), 600);
    // 600/44100 is about 0.014 and rounds to 0; the flag is what tells this from a true zero.
    EXPECT_EQ(d.value, 0);
    EXPECT_TRUE(d.hasBeenRounded());
    EXPECT_EQ(MediaTime::convertScale(T(-1, 2), 1).value, -1); // half away from zero
    // The same -0.5 that went to -1 above becomes 0 when rounding toward zero.
    EXPECT_EQ(MediaTime::convertScale(T(-1, 2), 1, MediaTime::RoundingMethod::RoundTowardZero).value, 0);
    EXPECT_EQ(MediaTime::convertScale(T(1, 3), 1, MediaTime::RoundingMethod::RoundTowardPositiveInfinity).value, 1);
    EXPECT_FALSE(MediaTime::convertScale(T(1, 3), 0).isValid());
    EXPECT_TRUE(MediaTime::convertScale(MediaTime::indefinite(), 600).isIndefinite());

    EXPECT_EQ(MediaTime::minimum(T(1, 3), T(1, 2)), T(1, 3));
    EXPECT_EQ(MediaTime::maximum(T(1, 3), MediaTime::positiveInfinity()), MediaTime::positiveInfinity());
    // Invalid wins from either side. Ordering alone would not give this, since compare puts
    // invalid last and the smaller of the two would be 1/3.
    EXPECT_FALSE(MediaTime::minimum(T(1, 3), MediaTime::invalid()).isValid());
    EXPECT_FALSE(MediaTime::maximum(MediaTime::invalid(), T(1, 3)).isValid());
    EXPECT_EQ(MediaTime::absoluteValue(T(-7, 600)), T(7, 600));
    EXPECT_TRUE(MediaTime::absoluteValue(MediaTime::negativeInfinity()).isPositiveInfinity());
    // The smallest int64 has no positive counterpart, so its absolute value overflows to infinity.
    EXPECT_TRUE(MediaTime::absoluteValue(T(std::numeric_limits<int64_t>::min(), 1)).isPositiveInfinity());
}

TEST(TimeRange, HalfOpenContainmentAndSetOperations)
{
    // The second argument is a duration, not an end: 1 + 2 gives the end at 3, which the range
    // excludes.
    const TimeRange r = TimeRange::make(T(1, 1), T(2, 1)); // [1, 3)
    EXPECT_TRUE(r.containsTime(T(1, 1)));
    EXPECT_TRUE(r.containsTime(T(2999, 1000)));
    EXPECT_FALSE(r.containsTime(T(3, 1)));
    EXPECT_FALSE(r.containsTime(T(0, 1)));
    EXPECT_FALSE(r.containsTime(MediaTime::invalid()));
    EXPECT_EQ(r.end(), T(3, 1));

    EXPECT_TRUE(r.isValid());
    EXPECT_TRUE(TimeRange::zero().isEmpty());
    EXPECT_FALSE(TimeRange::make(T(0, 1), T(-1, 1)).isValid());
    EXPECT_FALSE(TimeRange::make(MediaTime::invalid(), T(1, 1)).isValid());
    // A duration must not be negative, and minus infinity counts as negative. An endless range
    // with a duration of plus infinity is allowed, as used below.
    EXPECT_FALSE(TimeRange::make(T(0, 1), MediaTime::negativeInfinity()).isValid());
    // Going from 3 to 1 would need a duration of -2.
    EXPECT_FALSE(TimeRange::fromTimeToTime(T(3, 1), T(1, 1)).isValid());
    EXPECT_EQ(TimeRange::fromTimeToTime(T(1, 1), T(3, 1)), r);

    const TimeRange endless = TimeRange::make(T(0, 1), MediaTime::positiveInfinity());
    EXPECT_TRUE(endless.containsTime(T(1000000, 1)));
    EXPECT_EQ(endless.intersection(r), r);

    // [1, 3) and [2, 7) share [2, 3), which is a start of 2 and a duration of 1.
    EXPECT_EQ(r.intersection(TimeRange::make(T(2, 1), T(5, 1))), TimeRange::make(T(2, 1), T(1, 1)));
    EXPECT_TRUE(r.intersection(TimeRange::make(T(3, 1), T(1, 1))).isEmpty()); // touching ends
    // The union also covers the gap: [1, 3) with [5, 6) gives [1, 6), a duration of 5.
    EXPECT_EQ(r.unionWith(TimeRange::make(T(5, 1), T(1, 1))), TimeRange::make(T(1, 1), T(5, 1)));
    // [2, 3) may share the outer end and still be contained; [2, 4) on the next line runs past it.
    EXPECT_TRUE(r.containsTimeRange(TimeRange::make(T(2, 1), T(1, 1))));
    EXPECT_FALSE(r.containsTimeRange(TimeRange::make(T(2, 1), T(2, 1))));
}

} // namespace
