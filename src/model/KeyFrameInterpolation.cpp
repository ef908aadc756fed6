/*
 * Blends one effect value between two keyframes: a time becomes a clamped fraction, which the
 * other functions take as `t`.
 */
#include "model/KeyFrameInterpolation.h"

#include <algorithm>
#include <cmath>

double KeyFrameInterpolation::fraction(double start, double end, double current)
{
    if (!std::isfinite(start) || !std::isfinite(end) || !std::isfinite(current) || end == start)
        return 0.0;
    const double t = (current - start) / (end - start);
    if (!std::isfinite(t))
        return 0.0;
    return std::min(1.0, std::max(0.0, t));
}

double KeyFrameInterpolation::linear(double from, double to, double t)
{
    return to * t + from * (1.0 - t);
}

double KeyFrameInterpolation::angle(double from, double to, double t, qint64 direction)
{
    if (direction == 0 && to < from) {
        // Going from 350 to 10 at t = 0.75 gives 370 · 0.75 + 350 · 0.25 = 365, brought back to 5.
        const double v = (to + 360.0) * t + from * (1.0 - t);
        return v > 360.0 ? v - 360.0 : v;
    }
    if (direction == 1 && to > from) {
        const double v = (to - 360.0) * t + from * (1.0 - t);
        return v < 0.0 ? v + 360.0 : v;
    }
    return linear(from, to, t);
}

double KeyFrameInterpolation::acceleratedCoordinate(double from, double to, double t, double acceleration)
{
    const double value = linear(from, to, t);
    if (!(acceleration > 0.0))
        return value;
    // From 0 to 10 with acceleration 0.1 at t = 0.5, the linear 5 gains 0.25.
    const double offset = 10.0 * acceleration * t * t;
    return to >= from ? std::min(value + offset, to) : std::max(value - offset, to);
}
