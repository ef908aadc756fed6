#pragma once

#include <cmath>
#include <optional>

// The time rule of the effects that animate on the chain's time line (flash light, motion
// blur, the RGB shift's shaking): a linear ramp of `rampSeconds` repeated `repeat` times
// from the start of the effect's time range, then nothing.
namespace TimeRule {

// The phase p of the ramp at `elapsedSeconds` after the range's start (a time before the
// start counts as 0): fmod(e, T) / T, rising from 0 towards 1 within each ramp and exactly
// 0 at every multiple of T, the last instant |T| × R included; 1 throughout for a negative
// ramp (only stored values can make one). No phase for a ramp of 0 or once the ramps are
// over. T and R are taken in single precision, as the effects store them.
inline std::optional<double> phase(double rampSeconds, double repeat, double elapsedSeconds)
{
    const float T = float(rampSeconds), R = float(repeat);
    if (T == 0)
        return std::nullopt;
    const double e = elapsedSeconds > 0 ? elapsedSeconds : 0.0;
    if (e > double(T < 0 ? -T : T) * double(R))
        return std::nullopt;
    if (T < 0)
        return 1.0;
    const double t = double(T);
    return std::fmod(e, t) / t;
}

} // namespace TimeRule
