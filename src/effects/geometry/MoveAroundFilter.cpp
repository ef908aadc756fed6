/*
 * Turns the elapsed time into one affine transform and hands it to moved(), which draws the result
 * over black. Nothing is stored between renders. A null frame, a "Time" of 0 and a time past the
 * last period all return the input itself.
 */
#include "effects/geometry/MoveAroundFilter.h"

#include <cmath>
#include <numbers>

#include "effects/geometry/GeometryEffects.h"

MoveAroundFilter::MoveAroundFilter()
    : TimedMotionFilter(QStringLiteral("MoveAroundFilter"), QStringLiteral("Move & Zoom"),
                        {QStringLiteral("inputRepeat"), QStringLiteral("inputTime"), QStringLiteral("inputAngle"),
                         QStringLiteral("inputAngleDirection"), QStringLiteral("inputScale")},
                        {GeometryEffects::number("inputScale", "Scale", 0.1, 4.0, 1.0),
                         GeometryEffects::number("inputAngle", "Rotation Angle", 0, 360, 0, kCIAttributeTypeAngle),
                         GeometryEffects::number("inputAngleDirection", "Direction", 0, 360, 0, kCIAttributeTypeAngle),
                         GeometryEffects::number("inputTime", "Time", -60, 60, 0),
                         GeometryEffects::number("inputRepeat", "Repeat", 1, 100, 1)})
{
}

Image MoveAroundFilter::outputImage() const
{
    const Image frame = input();
    const double T = single("inputTime");
    if (frame.isNull() || T == 0)
        return frame;
    const double t = elapsed();
    const double period = std::fabs(T);
    if (t > period * single("inputRepeat"))
        return frame;
    const double S = single("inputScale"), A = single("inputAngle");
    const double D = single("inputAngleDirection") * std::numbers::pi / 180;
    // For T = 2, two repeats, t = 2.5 and S = 2, f is 0.25, the scale k is 1.5 and the travel is
    // 0.25 · 1.25 = 0.3125 of the frame's size. With T = −2 the same instant gives g = 0.75.
    const double f = std::fmod(t, period) / period;
    const double g = T < 0 ? 1 - f : f;
    const double k = S >= 1 ? 1 + S * g : 1 - (1 - S) * g;
    const Rect e = frame.extent();
    const double travel = g * (1 + (k - 1) / 2);
    const double cx = e.midX(), cy = e.midY();
    // The centre goes to the origin first, so that the scale and the turn leave it in place.
    AffineTransform m = AffineTransform::makeTranslation(-cx, -cy);
    if (S != 1)
        m = m.concatenating(AffineTransform::makeScale(k, k));
    // The angle is negated to turn clockwise. Sine drives x and cosine y, because direction 0
    // points up.
    m = m.concatenating(AffineTransform::makeRotation(-A * g * std::numbers::pi / 180))
            .concatenating(AffineTransform::makeTranslation(cx + std::sin(D) * e.width * travel,
                                                            cy + std::cos(D) * e.height * travel));
    return moved(frame, m);
}
