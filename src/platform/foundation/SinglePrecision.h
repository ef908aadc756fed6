#pragma once

#include <cfloat>
#include <cmath>

// A number as single precision holds it: controls, colour components and stored points keep
// their values as floats, and a value read back must round the same way.
//
// The float passes through a volatile so that no optimiser can prove the round trip away:
// GCC 12's SLP vectorizer turns two neighbouring double → float → double conversions into
// a vector pair and then drops both conversions at -O2, so the rounding vanished in release
// builds only.
inline double roundedToSingle(double value)
{
    volatile float rounded = static_cast<float>(value);
    return rounded;
}

// Whether `value` is a number single precision holds: finite and within the float's range.
// A stored number past it would become infinite (converting it is undefined besides), and an
// infinite value is written back as what no reader takes.
inline bool fitsSingle(double value)
{
    return std::isfinite(value) && std::fabs(value) <= double(FLT_MAX);
}
