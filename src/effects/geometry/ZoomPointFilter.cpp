/*
 * Turns elapsed() into one affine transform that zooms the frame. Each render reads the inputs
 * afresh, places the time in the zoom, hold or return phase, derives a scale factor from the
 * progress inside that phase, and hands the frame and the matrix to moved(). Nothing is stored
 * here between renders.
 */
#include "effects/geometry/ZoomPointFilter.h"

#include <cmath>
#include <numbers>

#include "effects/geometry/GeometryEffects.h"

ZoomPointFilter::ZoomPointFilter()
    : TimedMotionFilter(QStringLiteral("ZoomPointFilter"), QStringLiteral("Zooming"),
                        {QStringLiteral("inputReturn"), QStringLiteral("inputStandby"), QStringLiteral("inputRepeat"),
                         QStringLiteral("inputTime"), QStringLiteral("inputCenterOffset"),
                         QStringLiteral("inputAngleDirection"), QStringLiteral("inputScale")},
                        {GeometryEffects::number("inputScale", "Scale", 1.0, 4.0, 1.0),
                         GeometryEffects::number("inputAngleDirection", "Direction", 0, 360, 0, kCIAttributeTypeAngle),
                         GeometryEffects::number("inputCenterOffset", "Center Offset", 0, 1, 0),
                         GeometryEffects::number("inputTime", "Time", -60, 60, 0),
                         GeometryEffects::number("inputRepeat", "Repeat", 1, 100, 1),
                         GeometryEffects::number("inputStandby", "Standby Time", 0, 50, 0),
                         GeometryEffects::number("inputReturn", "Return Time", 0, 50, 0)})
{
}

Image ZoomPointFilter::outputImage() const
{
    const Image frame = input();
    const double T = single("inputTime");
    // A zero time would make the period 0, leaving the fmod and the division below without a
    // meaning.
    if (frame.isNull() || T == 0)
        return frame;
    const double t = elapsed();
    const double period = std::fabs(T), back = single("inputReturn");
    const double zoomEnd = period * single("inputRepeat");
    const double holdEnd = zoomEnd + single("inputStandby");
    // This also keeps the last branch of f from dividing by 0: returning needs holdEnd < t <=
    // holdEnd + back, which a back of 0 cannot satisfy.
    if (t > holdEnd + back)
        return frame;
    const bool returning = t > holdEnd;
    const double f = t <= zoomEnd ? std::fmod(t, period) / period
                     : !returning ? 1.0
                                  : std::fmod(t - holdEnd, std::fabs(back)) / std::fabs(back);
    // Forwards the zoom grows and the return shrinks it; a negative time plays both backwards.
    const double g = (T > 0) != returning ? f : 1 - f;
    // Scale 1, time 2 and t = 1 give f = 0.5 and k = 1.5. With time -2 the hold has g = 0 and so
    // rests at k = 1.
    const double k = 1 + single("inputScale") * g;
    const double D = single("inputAngleDirection") * std::numbers::pi / 180;
    const double C = single("inputCenterOffset");
    const Rect e = frame.extent();
    // At k = 2, direction 90 and offset 0, a frame 100 wide shifts by (100 - 200) / 2 = -50, which
    // puts its right edge back in place.
    const double dx = (e.width - k * e.width) / 2 * std::sin(D) * (1 - C);
    const double dy = (e.height - k * e.height) / 2 * std::cos(D) * (1 - C);
    const AffineTransform m = AffineTransform::makeTranslation(-e.midX(), -e.midY())
                                  .concatenating(AffineTransform::makeScale(k, k))
                                  .concatenating(AffineTransform::makeTranslation(e.midX() + dx, e.midY() + dy));
    return moved(frame, m);
}
