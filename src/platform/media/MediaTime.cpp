/*
 * Does exact arithmetic on times held as a 64-bit value over a 32-bit timescale, with flags for
 * the special times. Each operation first sorts its operands by kindOf(), settles the invalid,
 * infinite and indefinite cases, and only then works on numbers. Sums, rescaling and comparison
 * use 128-bit intermediates, so they cannot overflow on the way; results too large for 64 bits
 * become infinities through numberOrInfinity(). The HasBeenRounded flag is carried from operands
 * to results.
 */
#include "platform/media/MediaTime.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace {

using i128 = __int128;

constexpr i128 kInt64Max = std::numeric_limits<int64_t>::max();
constexpr i128 kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
// 2^63 as a double: anything at or beyond it does not fit int64.
constexpr double kTwoTo63 = 9223372036854775808.0;

// The order compare() uses, from smallest to largest.
enum class Kind { NegativeInfinity, Number, Indefinite, PositiveInfinity, Invalid };

// Validity is tested first, so a time without that flag is Invalid whatever other flags it has.
Kind kindOf(const MediaTime &t)
{
    if (!t.isValid())
        return Kind::Invalid;
    if (t.flags & MediaTime::PositiveInfinity)
        return Kind::PositiveInfinity;
    if (t.flags & MediaTime::NegativeInfinity)
        return Kind::NegativeInfinity;
    if (t.flags & MediaTime::Indefinite)
        return Kind::Indefinite;
    return Kind::Number;
}

bool fitsInt64(i128 v) { return v >= kInt64Min && v <= kInt64Max; }

// num / den (den > 0) rounded by `method`; `inexact` tells whether rounding happened.
i128 divideRounded(i128 num, i128 den, MediaTime::RoundingMethod method, bool &inexact)
{
    i128 q = num / den; // truncates toward zero
    i128 r = num % den; // same sign as num
    inexact = r != 0;
    if (!inexact)
        return q;
    // The sign comes from num because q may be 0: -1/3 truncates to 0. For -7/2, q is -3 and r is
    // -1, so rounding toward positive infinity keeps -3 and toward negative infinity gives -4.
    const bool negative = num < 0;
    switch (method) {
    case MediaTime::RoundingMethod::RoundTowardZero:
        return q;
    case MediaTime::RoundingMethod::RoundAwayFromZero:
        return negative ? q - 1 : q + 1;
    case MediaTime::RoundingMethod::RoundTowardPositiveInfinity:
        return negative ? q : q + 1;
    case MediaTime::RoundingMethod::RoundTowardNegativeInfinity:
        return negative ? q - 1 : q;
    case MediaTime::RoundingMethod::RoundHalfAwayFromZero:
        break;
    }
    // Compares twice the remainder's size with den to stay in integers: for -7/2 that is 2 >= 2, a
    // half, which goes away from zero to -4.
    const i128 twiceRemainder = (negative ? -r : r) * 2;
    if (twiceRemainder >= den)
        return negative ? q - 1 : q + 1;
    return q;
}

// A value outside 64 bits becomes the infinity of its sign instead of wrapping round.
MediaTime numberOrInfinity(i128 value, int32_t timescale, bool rounded)
{
    if (!fitsInt64(value))
        return value > 0 ? MediaTime::positiveInfinity() : MediaTime::negativeInfinity();
    MediaTime t = MediaTime::make(static_cast<int64_t>(value), timescale);
    if (rounded)
        t.flags |= MediaTime::HasBeenRounded;
    return t;
}

MediaTime negated(const MediaTime &t)
{
    switch (kindOf(t)) {
    case Kind::PositiveInfinity:
        return MediaTime::negativeInfinity();
    case Kind::NegativeInfinity:
        return MediaTime::positiveInfinity();
    case Kind::Number: {
        MediaTime n = t;
        // The smallest int64 has no positive counterpart, and negating it would overflow.
        if (t.value == std::numeric_limits<int64_t>::min())
            return MediaTime::positiveInfinity();
        n.value = -t.value;
        return n;
    }
    default:
        return t;
    }
}

} // namespace

MediaTime MediaTime::make(int64_t value, int32_t timescale)
{
    if (timescale <= 0)
        return invalid();
    return {value, timescale, Valid};
}

MediaTime MediaTime::makeWithSeconds(double seconds, int32_t preferredTimescale)
{
    if (preferredTimescale <= 0 || !std::isfinite(seconds))
        return invalid();
    const double scaled = seconds * static_cast<double>(preferredTimescale);
    if (!std::isfinite(scaled))
        return invalid();
    const double rounded = std::round(scaled); // halves away from zero
    // The bounds differ because -2^63 fits int64 and 2^63 does not; casting a double outside them
    // would be undefined.
    if (rounded >= kTwoTo63 || rounded < -kTwoTo63)
        return invalid();
    return make(static_cast<int64_t>(rounded), preferredTimescale);
}

// Tries a whole rate first, then a whole rate divided by 1.001, then falls back to the nearest
// 1/600000 s. 25 gives 1/25; 29.97 times 1.001 is 29.99997, close enough to 30 to give 1001/30000;
// 12.5 gives 48000/600000.
MediaTime MediaTime::frameDurationOfRate(double framesPerSecond)
{
    if (!(framesPerSecond > 0) || !std::isfinite(framesPerSecond))
        return invalid();
    const double whole = std::round(framesPerSecond), ntsc = std::round(framesPerSecond * 1.001);
    if (whole >= 1 && whole <= kInt32Max / 1000 && std::abs(framesPerSecond - whole) < 1e-3)
        return make(1, int32_t(whole));
    // The upper limit keeps ntsc * 1000 within the 32-bit timescale.
    if (ntsc >= 1 && ntsc <= kInt32Max / 1000 && std::abs(framesPerSecond * 1.001 - ntsc) < 1e-3)
        return make(1001, int32_t(ntsc) * 1000);
    return makeWithSeconds(1.0 / framesPerSecond, 600000);
}

double MediaTime::seconds() const
{
    switch (kindOf(*this)) {
    case Kind::Number:
        return static_cast<double>(value) / static_cast<double>(timescale);
    case Kind::PositiveInfinity:
        return std::numeric_limits<double>::infinity();
    case Kind::NegativeInfinity:
        return -std::numeric_limits<double>::infinity();
    default:
        return std::numeric_limits<double>::quiet_NaN();
    }
}

MediaTime MediaTime::add(const MediaTime &a, const MediaTime &b)
{
    const Kind ka = kindOf(a), kb = kindOf(b);
    if (ka == Kind::Invalid || kb == Kind::Invalid)
        return invalid();
    // Opposite infinities have no sum. After this test an indefinite operand outranks an infinite
    // one, and an infinite one outranks a number.
    if ((ka == Kind::PositiveInfinity && kb == Kind::NegativeInfinity)
        || (ka == Kind::NegativeInfinity && kb == Kind::PositiveInfinity))
        return invalid();
    if (ka == Kind::Indefinite || kb == Kind::Indefinite)
        return indefinite();
    if (ka != Kind::Number)
        return ka == Kind::PositiveInfinity ? positiveInfinity() : negativeInfinity();
    if (kb != Kind::Number)
        return kb == Kind::PositiveInfinity ? positiveInfinity() : negativeInfinity();

    const bool rounded = (a.flags | b.flags) & HasBeenRounded;
    if (a.timescale == b.timescale)
        return numberOrInfinity(i128(a.value) + b.value, a.timescale, rounded);

    // The least common timescale keeps the sum exact: 1/24 + 1/30 has g = 6 and lcm = 120, giving
    // 5 + 4 = 9/120. Dividing by g before multiplying keeps lcm within int64.
    const int64_t g = std::gcd<int64_t, int64_t>(a.timescale, b.timescale);
    const int64_t lcm = int64_t(a.timescale) / g * b.timescale;
    if (lcm <= kInt32Max) {
        const i128 sum = i128(a.value) * (lcm / a.timescale) + i128(b.value) * (lcm / b.timescale);
        if (fitsInt64(sum))
            return numberOrInfinity(sum, int32_t(lcm), rounded);
    }
    // No common timescale fits: round the exact sum to the finer of the two.
    const int32_t target = std::max(a.timescale, b.timescale);
    // Each cross product stays below 2^94, so the sum times target stays below 2^126 and fits 128
    // bits.
    const i128 num = (i128(a.value) * b.timescale + i128(b.value) * a.timescale) * target;
    const i128 den = i128(a.timescale) * b.timescale;
    bool inexact = false;
    const i128 v = divideRounded(num, den, RoundingMethod::RoundHalfAwayFromZero, inexact);
    return numberOrInfinity(v, target, true);
}

// Adds the negated b, so an infinity minus itself comes out invalid, as add() rules for opposite
// infinities.
MediaTime MediaTime::subtract(const MediaTime &a, const MediaTime &b)
{
    if (!a.isValid() || !b.isValid())
        return invalid();
    return add(a, negated(b));
}

MediaTime MediaTime::multiplyByFloat64(const MediaTime &t, double multiplier)
{
    const Kind k = kindOf(t);
    if (k == Kind::Invalid || std::isnan(multiplier))
        return invalid();
    if (k == Kind::Indefinite)
        return t;
    if (k == Kind::PositiveInfinity || k == Kind::NegativeInfinity) {
        // Zero times infinity has no value; any other multiplier keeps or flips the infinity's
        // sign.
        if (multiplier == 0)
            return invalid();
        return multiplier > 0 ? t : negated(t);
    }
    const double product = static_cast<double>(t.value) * multiplier;
    // A zero value times an infinite multiplier gives NaN.
    if (std::isnan(product))
        return invalid();
    const double rounded = std::round(product);
    if (rounded >= kTwoTo63)
        return positiveInfinity();
    if (rounded < -kTwoTo63)
        return negativeInfinity();
    MediaTime r = make(static_cast<int64_t>(rounded), t.timescale);
    // The timescale is kept, so a fraction of a unit is lost and flagged: 3/30 times 0.5 is 1.5
    // units, stored as 2/30.
    if (rounded != product || (t.flags & HasBeenRounded))
        r.flags |= HasBeenRounded;
    return r;
}

// Infinite and indefinite times have no scale to change and come back as they are. 1/24 at 600 is
// exactly 25/600; 1001/30000 at 600 is 20.02 units, so rounding to nearest gives 20/600 with the
// rounded flag.
MediaTime MediaTime::convertScale(const MediaTime &t, int32_t newTimescale, RoundingMethod method)
{
    const Kind k = kindOf(t);
    if (k == Kind::Invalid || newTimescale <= 0)
        return invalid();
    if (k != Kind::Number || t.timescale == newTimescale)
        return t;
    bool inexact = false;
    const i128 v = divideRounded(i128(t.value) * newTimescale, t.timescale, method, inexact);
    return numberOrInfinity(v, newTimescale, inexact || (t.flags & HasBeenRounded));
}

int32_t MediaTime::compare(const MediaTime &a, const MediaTime &b)
{
    const Kind ka = kindOf(a), kb = kindOf(b);
    // Different kinds order by their place in the enum, so an invalid time sorts after positive
    // infinity; two of the same special kind are equal.
    if (ka != kb)
        return ka < kb ? -1 : 1;
    if (ka != Kind::Number)
        return 0;
    // Cross-multiplying compares without division or rounding, so 1/2 equals 2/4. It relies on
    // both timescales being positive.
    const i128 lhs = i128(a.value) * b.timescale;
    const i128 rhs = i128(b.value) * a.timescale;
    return lhs < rhs ? -1 : (lhs > rhs ? 1 : 0);
}

// Invalid operands are caught before comparing, since compare() ranks them highest and would pick
// the other one. On a tie a is returned.
MediaTime MediaTime::minimum(const MediaTime &a, const MediaTime &b)
{
    if (!a.isValid() || !b.isValid())
        return invalid();
    return compare(a, b) <= 0 ? a : b;
}

MediaTime MediaTime::maximum(const MediaTime &a, const MediaTime &b)
{
    if (!a.isValid() || !b.isValid())
        return invalid();
    return compare(a, b) >= 0 ? a : b;
}

// Goes through negated(), so the smallest int64 value becomes positive infinity; invalid and
// indefinite times are returned unchanged.
MediaTime MediaTime::absoluteValue(const MediaTime &t)
{
    const Kind k = kindOf(t);
    if (k == Kind::NegativeInfinity)
        return positiveInfinity();
    if (k == Kind::Number && t.value < 0)
        return negated(t);
    return t;
}
