/*
 * Shifts the frame by a random offset whose limit grows through each period and falls back to zero
 * when the next one begins. The offset is drawn anew in each render, so rendering the same time
 * twice gives different pictures.
 */
#include "effects/geometry/ShakeFilter.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "effects/geometry/GeometryEffects.h"

namespace shakefilter {
namespace {

// Uniform in [−1, 1].
double randomUnit()
{
    // Multiplying by 2.0 first keeps the whole expression in floating point; an integer division
    // would nearly always give 0.
    return 2.0 * std::rand() / RAND_MAX - 1;
}

} // namespace
} // namespace shakefilter

ShakeFilter::ShakeFilter()
    : TimedMotionFilter(QStringLiteral("ShakerFilter"), QStringLiteral("Shaker"),
                        {QStringLiteral("inputRepeat"), QStringLiteral("inputTime"), QStringLiteral("inputWidth")},
                        {GeometryEffects::number("inputWidth", "Width", 0.1, 4.0, 0.5),
                         GeometryEffects::number("inputTime", "Rise Time", 0.1, 10.0, 1.0),
                         GeometryEffects::number("inputRepeat", "Repeat", 1, 100, 1)})
{
}

Image ShakeFilter::outputImage() const
{
    const Image frame = input();
    const double T = single("inputTime");
    if (frame.isNull() || T == 0)
        return frame;
    const double t = elapsed();
    if (t > std::fabs(T) * single("inputRepeat"))
        return frame;
    static std::once_flag seeded;
    std::call_once(seeded, [] { std::srand(unsigned(std::time(nullptr))); });
    const double rx = shakefilter::randomUnit(), ry = shakefilter::randomUnit();
    const Rect e = frame.extent();
    const double p = std::fmod(t, T) / T;
    // The largest shift along either axis: halfway through a period, a 1920 × 1080 frame with
    // "Width" 0.5 gives 0.5 · 540 · 0.05 = 13.5 pixels.
    const double a = p * std::min(e.width / 2, e.height / 2) * (single("inputWidth") / 10);
    // Clamping must come before the shift, so that repeated border pixels fill the uncovered edge.
    const Image shaken = frame.imageByClampingToExtent()
                             .imageByApplyingTransform(AffineTransform::makeTranslation(rx * a, ry * a))
                             .imageByCroppingToRect(e);
    return GeometryEffects::over(shaken, Color(0, 0, 0, 1), e);
}
