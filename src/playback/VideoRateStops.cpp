// The rate slider's eleven stops, from a tenth of normal speed to 32 times.

#include "playback/VideoRateStops.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace videoratestops {

// The stops 0 to 10, in single precision as the slider makes them.
constexpr std::array<float, 11> kStopRates{0.1f, 0.125f, 0.2f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f, 32.0f};
constexpr int kNormalRateStop = 5;

} // namespace videoratestops

float videoRateForStop(double stop)
{
    using videoratestops::kStopRates;
    if (stop >= 0 && stop <= double(kStopRates.size() - 1) && stop == std::floor(stop))
        return kStopRates[size_t(stop)];
    return 1.0f;
}

int stopForVideoRate(double rate)
{
    using videoratestops::kStopRates;
    for (size_t i = 0; i < kStopRates.size(); ++i) {
        if (float(rate) == kStopRates[i])
            return int(i);
    }
    return videoratestops::kNormalRateStop;
}
