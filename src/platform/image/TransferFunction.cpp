#include "TransferFunction.h"

#include <algorithm>
#include <cmath>

namespace {

// BT.709 / BT.2020 OETF constants at full precision, so that the two segments meet.
constexpr double k709Alpha = 1.09929682680944;
constexpr double k709Beta = 0.018053968510807;

constexpr double kPQm1 = 2610.0 / 16384.0;
constexpr double kPQm2 = 2523.0 / 4096.0 * 128.0;
constexpr double kPQc1 = 3424.0 / 4096.0;
constexpr double kPQc2 = 2413.0 / 4096.0 * 32.0;
constexpr double kPQc3 = 2392.0 / 4096.0 * 32.0;

constexpr double kHLGa = 0.17883277;
constexpr double kHLGb = 1.0 - 4.0 * kHLGa;
const double kHLGc = 0.5 - kHLGa * std::log(4.0 * kHLGa);

// Curves are defined on non-negative values; negative ones mirror.
template<typename F>
double odd(double v, F f)
{
    return v < 0 ? -f(-v) : f(v);
}

} // namespace

double TransferFunction::srgbEOTF(double v)
{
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
        return x < 4.0 * 0.0228 ? x / 4.0 : std::pow((x + 0.1115) / 1.1115, 1.0 / 0.45);
    });
}

double TransferFunction::pqEOTF(double v)
{
    return odd(v, [](double x) {
        const double p = std::pow(x, 1.0 / kPQm2);
        const double num = std::max(p - kPQc1, 0.0);
        return 10000.0 * std::pow(num / (kPQc2 - kPQc3 * p), 1.0 / kPQm1);
    });
}

double TransferFunction::pqInverseEOTF(double nits)
{
    return odd(nits, [](double x) {
        const double y = std::pow(x / 10000.0, kPQm1);
        return std::pow((kPQc1 + kPQc2 * y) / (1.0 + kPQc3 * y), kPQm2);
    });
}

double TransferFunction::hlgOETF(double e)
{
    return odd(e, [](double x) {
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
