#pragma once

#include <QtGlobal>

// The arithmetic of blending an effect's values between two keyframes. Values are read as
// single-precision numbers, as stored, and blended in double precision.
class KeyFrameInterpolation
{
public:
    // The elapsed fraction of the segment [start, end] at `current`, clamped to [0, 1];
    // 0 when the segment is empty or any time is not a finite number.
    static double fraction(double start, double end, double current);
    // to · t + from · (1 − t).
    static double linear(double from, double to, double t);
    // An angle in degrees. Direction 0 always turns upwards (through 360 back to 0),
    // direction 1 always downwards (through 0 to 360); any other direction blends linearly.
    static double angle(double from, double to, double t, qint64 direction);
    // One coordinate of an on-video point: the linear blend moved a further
    // 10 · acceleration · t² towards `to`, never past it. No acceleration (0 or below)
    // leaves the linear blend.
    static double acceleratedCoordinate(double from, double to, double t, double acceleration);
};
