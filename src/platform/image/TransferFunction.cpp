/*
 * Converts between encoded signal and light for each supported curve, with a forward and an
 * inverse function per curve. Most formulas hold for non-negative input and go through one helper
 * that mirrors them for negative values. The two sdr functions pick a curve by type.
 */
#include "TransferFunction.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double k709Alpha = TransferFunction::kBT709Alpha;
constexpr double k709Beta = TransferFunction::kBT709Beta;
constexpr double kPQm1 = TransferFunction::kPQm1;
constexpr double kPQm2 = TransferFunction::kPQm2;
constexpr double kPQc1 = TransferFunction::kPQc1;
constexpr double kPQc2 = TransferFunction::kPQc2;
constexpr double kPQc3 = TransferFunction::kPQc3;
constexpr double kHLGa = TransferFunction::kHLGa;
constexpr double kHLGb = TransferFunction::kHLGb;
constexpr double kHLGc = TransferFunction::kHLGc;

// Curves are defined on non-negative values; negative ones mirror.
template<typename F>
double odd(double v, F f)
{
    // Only the magnitude reaches f, which keeps pow, sqrt and log away from negative input: -0.5
    // gives -f(0.5).
    return v < 0 ? -f(-v) : f(v);
}

} // namespace

double TransferFunction::srgbEOTF(double v)
{
    // No mirroring is needed here, as the shared template restores the sign itself.
    return srgbToLinear(v);
}

double TransferFunction::srgbInverseEOTF(double l)
{
    return srgbFromLinear(l);
}

double TransferFunction::bt709OETF(double l)
{
    return odd(l, [](double x) {
        return x < k709Beta ? 4.5 * x : k709Alpha * std::pow(x, 0.45) - (k709Alpha - 1.0);
    });
}

double TransferFunction::bt709InverseOETF(double v)
{
    return odd(v, [](double x) {
        // The split is the encoded value of the forward curve's split, 4.5 · 0.01805 ≈ 0.0812, so
        // each value is undone by the segment that made it.
        return x < 4.5 * k709Beta ? x / 4.5 : std::pow((x + (k709Alpha - 1.0)) / k709Alpha, 1.0 / 0.45);
    });
}

double TransferFunction::smpte240mOETF(double l)
{
    return odd(l, [](double x) { return x < 0.0228 ? 4.0 * x : 1.1115 * std::pow(x, 0.45) - 0.1115; });
}

double TransferFunction::smpte240mInverseOETF(double v)
{
    return odd(v, [](double x) {
        // The forward split at 0.0228 encodes to 0.0912.
        return x < 4.0 * 0.0228 ? x / 4.0 : std::pow((x + 0.1115) / 1.1115, 1.0 / 0.45);
    });
}

double TransferFunction::pqEOTF(double v)
{
    return odd(v, [](double x) {
        const double p = std::pow(x, 1.0 / kPQm2);
        // Near black p falls below c1, and a negative base would make pow return NaN. Those
        // signals give 0 nits.
        const double num = std::max(p - kPQc1, 0.0);
        // At signal 1, p is 1 and both numerator and denominator are 0.1640625, giving exactly the
        // 10000 nit peak.
        return 10000.0 * std::pow(num / (kPQc2 - kPQc3 * p), 1.0 / kPQm1);
    });
}

double TransferFunction::pqInverseEOTF(double nits)
{
    return odd(nits, [](double x) {
        const double y = std::pow(x / 10000.0, kPQm1);
        // Zero nits gives c1 to the power m2, about 7e-7 rather than 0; pqEOTF takes that back to
        // practically 0.
        return std::pow((kPQc1 + kPQc2 * y) / (1.0 + kPQc3 * y), kPQm2);
    });
}

double TransferFunction::hlgOETF(double e)
{
    return odd(e, [](double x) {
        // The segments meet at 1/12, where sqrt(3/12) = 0.5, the split the inverse uses.
        return x <= 1.0 / 12.0 ? std::sqrt(3.0 * x) : kHLGa * std::log(12.0 * x - kHLGb) + kHLGc;
    });
}

double TransferFunction::hlgInverseOETF(double v)
{
    return odd(v, [](double x) {
        return x <= 0.5 ? x * x / 3.0 : (std::exp((x - kHLGc) / kHLGa) + kHLGb) / 12.0;
    });
}

double TransferFunction::sdrToLinear(Type type, double encoded)
{
    switch (type) {
    case Type::SRGB:
        return srgbEOTF(encoded);
    case Type::BT709:
        return bt709InverseOETF(encoded);
    case Type::SMPTE240M:
        return smpte240mInverseOETF(encoded);
    case Type::Linear:
    case Type::PQ:
    case Type::HLG:
        break;
    }
    // Linear, PQ and HLG values come back unchanged; the HDR curves have to be called directly.
    return encoded;
}

double TransferFunction::sdrFromLinear(Type type, double linear)
{
    switch (type) {
    case Type::SRGB:
        return srgbInverseEOTF(linear);
    case Type::BT709:
        return bt709OETF(linear);
    case Type::SMPTE240M:
        return smpte240mOETF(linear);
    case Type::Linear:
    case Type::PQ:
    case Type::HLG:
        break;
    }
    return linear;
}
