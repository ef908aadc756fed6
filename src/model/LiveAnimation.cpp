#include "model/LiveAnimation.h"

#include <cmath>

#include "platform/image/Filter.h"

namespace liveanimation {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;

struct Title
{
    const char *title;
    LiveAnimation::Motion motion;
};

// The motions this component knows, by their menu titles.
constexpr Title kTitles[] = {
    {"No animation", LiveAnimation::Motion::None},
    {"Move Right", LiveAnimation::Motion::MoveRight},
    {"Move Left", LiveAnimation::Motion::MoveLeft},
    {"Move Up", LiveAnimation::Motion::MoveUp},
    {"Move Down", LiveAnimation::Motion::MoveDown},
    {"Clockwise Circle", LiveAnimation::Motion::ClockwiseCircle},
    {"Counterclockwise Circle", LiveAnimation::Motion::CounterclockwiseCircle},
    {"Clockwise Spiral", LiveAnimation::Motion::ClockwiseSpiral},
    {"Counterclockwise Spiral", LiveAnimation::Motion::CounterclockwiseSpiral},
    {"Reversed Clockwise Spiral", LiveAnimation::Motion::ReversedClockwiseSpiral},
    {"Reversed Counterclockwise Spiral", LiveAnimation::Motion::ReversedCounterclockwiseSpiral},
    {"Rebound", LiveAnimation::Motion::Rebound},
    {"Spring", LiveAnimation::Motion::Spring},
};

float floatInput(const Filter &effect, const char *key)
{
    return float(effect.numberForKey(QString::fromLatin1(key), 0));
}

bool isReversed(LiveAnimation::Motion motion)
{
    return motion == LiveAnimation::Motion::ReversedClockwiseSpiral
           || motion == LiveAnimation::Motion::ReversedCounterclockwiseSpiral;
}

// Seconds of `a` after `b`; 0 when either time has no number.
double secondsBetween(const MediaTime &a, const MediaTime &b)
{
    const double t = a.seconds() - b.seconds();
    return std::isnan(t) ? 0.0 : t;
}

} // namespace
} // namespace liveanimation

LiveAnimation::Inputs LiveAnimation::inputsOf(const Filter &effect)
{
    using liveanimation::floatInput;
    Inputs in;
    const double index = effect.numberForKey(QStringLiteral("inputSelectedLiveAnimation"), 0);
    in.index = index > 0 && std::isfinite(index) ? quint64(index) : 0;
    in.duration = floatInput(effect, "inputLiveAnimationDuration");
    in.repeat = floatInput(effect, "inputRepeat");
    in.speed = floatInput(effect, "inputSpeed");
    in.acceleration = floatInput(effect, "inputAcceleration");
    in.circleStart = floatInput(effect, "inputCircleStart");
    in.circleRadius = floatInput(effect, "inputCircleRadius");
    return in;
}

const QStringList &LiveAnimation::standardMenu()
{
    static const QStringList titles = [] {
        QStringList list;
        for (const auto &t : liveanimation::kTitles)
            list.append(QString::fromLatin1(t.title));
        return list;
    }();
    return titles;
}

LiveAnimation::LiveAnimation(QStringList menuItems) : m_menuItems(std::move(menuItems)) {}

LiveAnimation::Motion LiveAnimation::motionAt(quint64 index) const
{
    if (index >= quint64(m_menuItems.size()))
        return Motion::OutsideMenu;
    const QString &title = m_menuItems.at(qsizetype(index));
    for (const auto &t : liveanimation::kTitles)
        if (title == QLatin1String(t.title))
            return t.motion;
    return Motion::Unmoved;
}

double LiveAnimation::phase(double elapsed, double cycle, double repeat)
{
    if (elapsed >= cycle * repeat)
        return cycle;
    // A cycle of 0 reaches the end above for any elapsed time from 0 on.
    return elapsed - cycle * std::floor(elapsed / cycle);
}

QPointF LiveAnimation::offset(Motion motion, double u, double cycle, const Inputs &in)
{
    using liveanimation::kHalfPi;
    using liveanimation::kPi;
    using liveanimation::kTwoPi;
    if (liveanimation::isReversed(motion))
        u = std::max(cycle - u, 0.0);
    const double s = double(in.speed) * u + double(in.acceleration) * u * u;
    const double R = in.circleRadius;
    const double a0 = double(in.circleStart) * kPi / 180;
    switch (motion) {
    case Motion::MoveRight:
        return {s, 0};
    case Motion::MoveLeft:
        return {-s, 0};
    case Motion::MoveUp:
        return {0, s};
    case Motion::MoveDown:
        return {0, -s};
    case Motion::ClockwiseCircle:
    case Motion::CounterclockwiseCircle: {
        const double A = motion == Motion::ClockwiseCircle ? a0 + kTwoPi * s : a0 - kTwoPi * s;
        return {R * std::sin(A), R * std::cos(A) - R};
    }
    case Motion::ClockwiseSpiral:
    case Motion::ReversedClockwiseSpiral:
    case Motion::CounterclockwiseSpiral:
    case Motion::ReversedCounterclockwiseSpiral: {
        // The radius grows with R squared, and the spirals ignore the circle start.
        const bool clockwise = motion == Motion::ClockwiseSpiral || motion == Motion::ReversedClockwiseSpiral;
        const double angle = clockwise ? kTwoPi * s : -kTwoPi * s;
        const double r = s * R * R;
        return {r * std::sin(angle), r * std::cos(angle)};
    }
    case Motion::Rebound:
    case Motion::Spring: {
        const double T = kTwoPi * s + kHalfPi;
        const double swing = std::exp(-s) * (std::sin(T) + std::cos(T));
        return {0, -R + R * (motion == Motion::Rebound ? std::fabs(swing) : swing)};
    }
    case Motion::None:
    case Motion::Unmoved:
    case Motion::OutsideMenu:
        break;
    }
    return {0, 0};
}

void LiveAnimation::createLiveMenu()
{
    if (m_liveMenu.isEmpty())
        m_liveMenu = m_menuItems;
}

double LiveAnimation::cycleSeconds(float duration)
{
    m_liveAnimationDuration = MediaTime::makeWithSeconds(double(duration), m_timeScale);
    const double D = m_liveAnimationDuration.seconds();
    // Without a time scale there is no cycle to speak of: nothing moves.
    return std::isfinite(D) ? D : 0.0;
}

void LiveAnimation::updateStartPointForLiveAnimationWithTime(const MediaTime &time, const Inputs &inputs)
{
    const Motion motion = motionAt(inputs.index);
    if (motion == Motion::None)
        return;
    const double t = std::max(liveanimation::secondsBetween(time, m_animationStart), 0.0);
    const double D = cycleSeconds(inputs.duration);
    const double u = phase(t, D, inputs.repeat);
    const QPointF pad = m_placement.padPoint();
    if (motion != Motion::OutsideMenu)
        m_startPoint = pad - offset(motion, u, D, inputs);
}

QPointF LiveAnimation::animatedPoint(const Inputs &inputs)
{
    const double D = cycleSeconds(inputs.duration);
    const Motion motion = motionAt(inputs.index);
    switch (motion) {
    case Motion::None:
        m_startPoint = m_placement.padPoint();
        return m_startPoint;
    case Motion::OutsideMenu:
        return {0, 0};
    default:
        break;
    }
    const double t = liveanimation::secondsBetween(m_currentTime, m_animationStart);
    return m_startPoint + offset(motion, phase(t, D, inputs.repeat), D, inputs);
}

AffineTransform LiveAnimation::affineTransformForRectSize(const Size &rectSize, const Size &backgroundSize,
                                                          const Inputs &inputs)
{
    const QPointF point = animatedPoint(inputs);
    const AffineTransform transform = m_placement.placeRect(point, rectSize, backgroundSize);
    if (inputs.index != 0 && !m_placement.filterHasBlockedParameters()) {
        m_placement.publishImageRect();
        m_placement.movePadTo(point);
    }
    return transform;
}
