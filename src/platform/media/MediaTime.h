#pragma once

#include <QMetaType>

#include <cstdint>

// A rational time: value / timescale seconds, plus the non-numeric kinds the media layer
// needs (+infinity, -infinity, indefinite) and an invalid state. Every operation is total:
// bad input gives an invalid time, never a crash or an exception.
//
// TimeRange (start + duration) lives in TimeRange.h, next to this file.
//
// Ordering used by compare(): -inf < numbers < indefinite < +inf < invalid, and invalid
// equals invalid. Numbers compare exactly as rationals whatever their timescales.
struct MediaTime
{
    enum Flags : uint32_t {
        Valid = 1u << 0,
        HasBeenRounded = 1u << 1,
        PositiveInfinity = 1u << 2,
        NegativeInfinity = 1u << 3,
        Indefinite = 1u << 4,
    };

    enum class RoundingMethod {
        RoundHalfAwayFromZero, // the default everywhere
        RoundTowardZero,
        RoundAwayFromZero,
        RoundTowardPositiveInfinity,
        RoundTowardNegativeInfinity,
    };

    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0; // a default-constructed time is invalid

    // --- construction -----------------------------------------------------------------
    // value/timescale; a timescale <= 0 gives an invalid time.
    static MediaTime make(int64_t value, int32_t timescale);
    // Seconds rounded to the nearest tick of `preferredTimescale`, halves away from zero.
    // NaN, +-infinite seconds, a timescale <= 0 or a value past int64 give an invalid time
    // (project files feed these values, so nothing here may trap).
    static MediaTime makeWithSeconds(double seconds, int32_t preferredTimescale);
    // One frame at `framesPerSecond`, as movies state their rates: exactly 1/n s at a whole
    // rate and 1001/(1000 n) s at its 1000/1001 rate (29.97, 23.976, 59.94 …), otherwise
    // to a 600000th of a second, where every usual frame lasts a whole number of ticks.
    // Invalid for a rate that is not above 0 or not finite.
    static MediaTime frameDurationOfRate(double framesPerSecond);

    static MediaTime zero() { return {0, 1, Valid}; }
    static MediaTime invalid() { return {}; }
    static MediaTime positiveInfinity() { return {0, 0, Valid | PositiveInfinity}; }
    static MediaTime negativeInfinity() { return {0, 0, Valid | NegativeInfinity}; }
    static MediaTime indefinite() { return {0, 0, Valid | Indefinite}; }

    // --- queries ----------------------------------------------------------------------
    // A hand-made numeric time with a timescale <= 0 counts as invalid, so no operation
    // ever divides by it.
    bool isValid() const
    {
        return (flags & Valid)
            && (timescale > 0 || (flags & (PositiveInfinity | NegativeInfinity | Indefinite)));
    }
    bool isPositiveInfinity() const { return isValid() && (flags & PositiveInfinity); }
    bool isNegativeInfinity() const { return isValid() && (flags & NegativeInfinity); }
    bool isIndefinite() const { return isValid() && (flags & Indefinite); }
    // Valid and an actual number (not infinite, not indefinite).
    bool isNumeric() const
    {
        return isValid() && !(flags & (PositiveInfinity | NegativeInfinity | Indefinite));
    }
    bool hasBeenRounded() const { return isNumeric() && (flags & HasBeenRounded); }

    // value / timescale; NaN when invalid or indefinite, +-inf for the infinities.
    double seconds() const;

    // --- arithmetic -------------------------------------------------------------------
    // Exact across timescales (the result takes their least common multiple); only when
    // that does not fit int32, or the value does not fit int64, is the result rounded to
    // the larger timescale and flagged HasBeenRounded. invalid + x = invalid,
    // +inf + -inf = invalid, indefinite + (valid) = indefinite, +-inf + number = +-inf.
    static MediaTime add(const MediaTime &a, const MediaTime &b);
    static MediaTime subtract(const MediaTime &a, const MediaTime &b);
    // Keeps the timescale; the value rounds half away from zero. A product past int64
    // gives +-infinity; NaN multipliers give invalid; infinity * 0 is invalid.
    static MediaTime multiplyByFloat64(const MediaTime &t, double multiplier);
    // Same time in `newTimescale` ticks. Non-numeric times come back unchanged; a timescale
    // <= 0 gives invalid; a value past int64 gives +-infinity.
    static MediaTime convertScale(const MediaTime &t, int32_t newTimescale,
                                  RoundingMethod method = RoundingMethod::RoundHalfAwayFromZero);

    // -1, 0 or 1 by the ordering described at the top.
    static int32_t compare(const MediaTime &a, const MediaTime &b);
    // The smaller/larger of the two; invalid if either is invalid.
    static MediaTime minimum(const MediaTime &a, const MediaTime &b);
    static MediaTime maximum(const MediaTime &a, const MediaTime &b);
    // |t|; -inf becomes +inf; other non-numeric times come back unchanged.
    static MediaTime absoluteValue(const MediaTime &t);

    friend bool operator==(const MediaTime &a, const MediaTime &b) { return compare(a, b) == 0; }
    friend bool operator!=(const MediaTime &a, const MediaTime &b) { return compare(a, b) != 0; }
    friend bool operator<(const MediaTime &a, const MediaTime &b) { return compare(a, b) < 0; }
    friend bool operator<=(const MediaTime &a, const MediaTime &b) { return compare(a, b) <= 0; }
    friend bool operator>(const MediaTime &a, const MediaTime &b) { return compare(a, b) > 0; }
    friend bool operator>=(const MediaTime &a, const MediaTime &b) { return compare(a, b) >= 0; }
    friend MediaTime operator+(const MediaTime &a, const MediaTime &b) { return add(a, b); }
    friend MediaTime operator-(const MediaTime &a, const MediaTime &b) { return subtract(a, b); }
};

Q_DECLARE_METATYPE(MediaTime)
