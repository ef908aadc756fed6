#pragma once

#include <cmath>

// The transfer functions of the colour spaces we handle, as exact formulas. Linear light is
// relative: 1.0 is the SDR reference white for SDR curves; the HDR curves give and take
// absolute display light in cd/m².

class TransferFunction
{
public:
    enum class Type { Linear, SRGB, BT709, SMPTE240M, PQ, HLG };

    // SDR curves: encoded value → relative linear light and back. Both extend to negative
    // values as odd functions, so out-of-gamut colours survive a round trip.
    static double sdrToLinear(Type type, double encoded);
    static double sdrFromLinear(Type type, double linear);

    static double srgbEOTF(double v);
    static double srgbInverseEOTF(double l);
    // The same sRGB curve in the caller's precision: pixel loops run it in float.
    template<typename T>
    static T srgbToLinear(T encoded);
    template<typename T>
    static T srgbFromLinear(T linear);
    static double bt709OETF(double l);
    static double bt709InverseOETF(double v);
    static double smpte240mOETF(double l);
    static double smpte240mInverseOETF(double v);

    // SMPTE ST 2084: signal → cd/m² (0…10000) and back.
    static double pqEOTF(double v);
    static double pqInverseEOTF(double nits);

    // BT.2100 HLG, scene light normalised to 0…1.
    static double hlgOETF(double e);
    static double hlgInverseOETF(double v);

    // Nominal peak of HLG displays (BT.2100 OOTF) and its system gamma; also the peak we
    // assume for PQ content, which carries no mastering metadata here.
    static constexpr double kHDRPeakNits = 1000.0;
    static constexpr double kHLGSystemGamma = 1.2;
    // Where SDR white sits in HDR (BT.2408 reference white).
    static constexpr double kReferenceWhiteNits = 203.0;

    // The curves' constants, shared with their vector forms (ColorConverter).
    // BT.709 / BT.2020 OETF at full precision, so that the two segments meet.
    static constexpr double kBT709Alpha = 1.09929682680944;
    static constexpr double kBT709Beta = 0.018053968510807;
    static constexpr double kPQm1 = 2610.0 / 16384.0;
    static constexpr double kPQm2 = 2523.0 / 4096.0 * 128.0;
    static constexpr double kPQc1 = 3424.0 / 4096.0;
    static constexpr double kPQc2 = 2413.0 / 4096.0 * 32.0;
    static constexpr double kPQc3 = 2392.0 / 4096.0 * 32.0;
    static constexpr double kHLGa = 0.17883277;
    static constexpr double kHLGb = 1.0 - 4.0 * kHLGa;
    static constexpr double kHLGc = 0.559910729529562; // 0.5 − a · ln(4a)
};

template<typename T>
inline T TransferFunction::srgbToLinear(T encoded)
{
    const T a = std::fabs(encoded);
    const T l = a <= T(0.04045) ? a / T(12.92) : std::pow((a + T(0.055)) / T(1.055), T(2.4));
    return std::copysign(l, encoded);
}

template<typename T>
inline T TransferFunction::srgbFromLinear(T linear)
{
    const T a = std::fabs(linear);
    const T e = a <= T(0.0031308) ? a * T(12.92) : T(1.055) * std::pow(a, T(1) / T(2.4)) - T(0.055);
    return std::copysign(e, linear);
}
