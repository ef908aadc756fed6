/*
 * Computes where an effect stands on the video at the current time, and how far a layer is turned.
 * The selected menu index is resolved to a motion through its title, the elapsed time is folded
 * into a cycle phase, and the motion's offset at that phase is added to a start point. A drawn
 * path replaces this sum with one of its samples. The start point is shared state: it is worked
 * back from the pad, follows the pad while nothing moves, and takes over each path sample. The
 * current time, animation start and time scale have to be set before a point is asked for.
 */
#include "model/LiveAnimation.h"

#include "model/EffectFrameValues.h"

#include <cmath>

#include "platform/image/Filter.h"

namespace liveanimation {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;

// The titles double as keys: motionAt compares them exactly, so changing one here without changing
// the menus that use it turns that item into Unmoved.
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

// The layer menu's rotations, inserted before "Rebound".
constexpr Title kRotations[] = {
    {"Rotate Clockwise", LiveAnimation::Motion::RotateClockwise},
    {"Rotate Counterclockwise", LiveAnimation::Motion::RotateCounterclockwise},
    {"Rotate Right Clockwise", LiveAnimation::Motion::RotateRightClockwise},
    {"Rotate Right Counterclockwise", LiveAnimation::Motion::RotateRightCounterclockwise},
    {"Rotate Left Clockwise", LiveAnimation::Motion::RotateLeftClockwise},
    {"Rotate Left Counterclockwise", LiveAnimation::Motion::RotateLeftCounterclockwise},
    {"Rotate Up Clockwise", LiveAnimation::Motion::RotateUpClockwise},
    {"Rotate Up Counterclockwise", LiveAnimation::Motion::RotateUpCounterclockwise},
    {"Rotate Down Clockwise", LiveAnimation::Motion::RotateDownClockwise},
    {"Rotate Down Counterclockwise", LiveAnimation::Motion::RotateDownCounterclockwise},
};
// This is the index of "Rebound" in kTitles and must follow any change to that table. In the layer
// menu the ten rotations take items 11 to 20, and "Rebound" and "Spring" move to 21 and 22.
constexpr int kRotationsAt = 11;

// The layer menu's items that act while a path is followed.
constexpr int kInPlaceRotations[] = {11, 12};

bool isRotationInPlace(LiveAnimation::Motion motion)
{
    return motion == LiveAnimation::Motion::RotateClockwise || motion == LiveAnimation::Motion::RotateCounterclockwise;
}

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
    // A fraction is cut off, so 2.7 selects item 2. NaN fails both comparisons below and ends as
    // item 0, as negative numbers do.
    const double index = effect.numberForKey(QStringLiteral("inputSelectedLiveAnimation"), 0);
    // The input may hold any number a file gave it: only one within the integers is an index.
    in.index = index > 0 && index < 9.2e18 ? quint64(index) : 0;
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
    // The list is built at the first call and kept for the rest of the program, so the returned
    // reference stays valid.
    static const QStringList titles = [] {
        QStringList list;
        for (const auto &t : liveanimation::kTitles)
            list.append(QString::fromLatin1(t.title));
        return list;
    }();
    return titles;
}

const QStringList &LiveAnimation::layerMenu()
{
    static const QStringList titles = [] {
        QStringList list = standardMenu();
        // Advancing the position with every insertion keeps the rotations in table order;
        // inserting at a fixed index would reverse them.
        qsizetype at = liveanimation::kRotationsAt;
        for (const auto &t : liveanimation::kRotations)
            list.insert(at++, QString::fromLatin1(t.title));
        return list;
    }();
    return titles;
}

LiveAnimation::LiveAnimation(QStringList menuItems) : m_menuItems(std::move(menuItems)) {}

LiveAnimation LiveAnimation::forLayers()
{
    LiveAnimation live(layerMenu());
    live.m_layerRules = true;
    return live;
}

// The lookup goes by title because one index means different motions in different menus: item 11
// is Rebound in the standard menu and RotateClockwise in the layer menu. An index past the end
// gives OutsideMenu, and a title found in neither table gives Unmoved.
LiveAnimation::Motion LiveAnimation::motionAt(quint64 index) const
{
    if (index >= quint64(m_menuItems.size()))
        return Motion::OutsideMenu;
    const QString &title = m_menuItems.at(qsizetype(index));
    for (const auto &t : liveanimation::kTitles)
        if (title == QLatin1String(t.title))
            return t.motion;
    for (const auto &t : liveanimation::kRotations)
        if (title == QLatin1String(t.title))
            return t.motion;
    return Motion::Unmoved;
}

// This lets offset and moves treat a rotating move exactly like the plain one, so the ten
// rotations need no position formulas of their own.
LiveAnimation::Motion LiveAnimation::movementOf(Motion motion)
{
    switch (motion) {
    case Motion::RotateClockwise:
    case Motion::RotateCounterclockwise:
        return Motion::None;
    case Motion::RotateRightClockwise:
    case Motion::RotateRightCounterclockwise:
        return Motion::MoveRight;
    case Motion::RotateLeftClockwise:
    case Motion::RotateLeftCounterclockwise:
        return Motion::MoveLeft;
    case Motion::RotateUpClockwise:
    case Motion::RotateUpCounterclockwise:
        return Motion::MoveUp;
    case Motion::RotateDownClockwise:
    case Motion::RotateDownCounterclockwise:
        return Motion::MoveDown;
    default:
        return motion;
    }
}

bool LiveAnimation::moves(Motion motion)
{
    switch (movementOf(motion)) {
    case Motion::None:
    case Motion::Unmoved:
    case Motion::OutsideMenu:
        return false;
    default:
        return true;
    }
}

// The turn uses the same s = speed · u + acceleration · u² as offset, so a layer that moves and
// rotates does both at one pace. One unit of s is a full turn: speed 0.5 without acceleration
// gives s = 0.5 at u = 1, which is −π for a clockwise rotation.
double LiveAnimation::turn(Motion motion, double u, const Inputs &in)
{
    const double s = double(in.speed) * u + double(in.acceleration) * u * u;
    switch (motion) {
    case Motion::RotateClockwise:
    case Motion::RotateRightClockwise:
    case Motion::RotateLeftClockwise:
    case Motion::RotateUpClockwise:
    case Motion::RotateDownClockwise:
        return -liveanimation::kTwoPi * s;
    case Motion::RotateCounterclockwise:
    case Motion::RotateRightCounterclockwise:
    case Motion::RotateLeftCounterclockwise:
    case Motion::RotateUpCounterclockwise:
    case Motion::RotateDownCounterclockwise:
        return liveanimation::kTwoPi * s;
    default:
        return 0.0;
    }
}

double LiveAnimation::phase(double elapsed, double cycle, double repeat)
{
    // With a cycle of 2 and a repeat of 3, an elapsed 5 gives phase 1, while 6 and anything later
    // give 2. Returning the full cycle instead of wrapping to 0 makes the effect rest at the end
    // of its motion rather than jump back to the start.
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
    motion = movementOf(motion);
    // Reversed spirals run the phase backwards: in a cycle of 4, phase 1 is computed as 3. They
    // therefore begin at the wide end and reach an offset of 0 when the cycle is complete.
    if (liveanimation::isReversed(motion))
        u = std::max(cycle - u, 0.0);
    // s is the distance covered, as a fraction of the frame for the straight moves and in full
    // turns for circles and spirals. Speed 0.1 and acceleration 0.05 at u = 2 give 0.2 + 0.2 =
    // 0.4.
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
        // The angle is measured from the top of the circle, and x takes the sine, so a growing
        // angle runs clockwise. Subtracting R puts the centre R below the start point: with a
        // circle start of 0 the offset begins at (0, 0), with 90 degrees it begins at (R, −R).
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
        // At R = 0.5 and s = 1 the spiral has made one full turn and is 0.25 away from the start
        // point.
        const double r = s * R * R;
        return {r * std::sin(angle), r * std::cos(angle)};
    }
    case Motion::Rebound:
    case Motion::Spring: {
        // The quarter turn added here makes sine plus cosine equal 1 at s = 0, so the offset
        // begins at 0. The exponential then damps the swing and the point settles at −R. At s =
        // 0.5 the swing is about −0.61: Spring passes below the resting level to −1.61 R, while
        // Rebound takes the absolute value and bounces above it at −0.39 R.
        const double T = kTwoPi * s + kHalfPi;
        const double swing = std::exp(-s) * (std::sin(T) + std::cos(T));
        return {0, -R + R * (motion == Motion::Rebound ? std::fabs(swing) : swing)};
    }
    // None, Unmoved and OutsideMenu end here without an offset, and so do the rotations in place,
    // which movementOf has turned into None.
    default:
        break;
    }
    return {0, 0};
}

void LiveAnimation::createLiveMenu()
{
    // Later calls leave a filled menu as it is, so this may be called more than once.
    if (m_liveMenu.isEmpty())
        m_liveMenu = m_menuItems;
}

double LiveAnimation::cycleSeconds(float duration)
{
    m_liveAnimationDuration = MediaTime::makeWithSeconds(double(duration), m_timeScale);
    // The length is read back from the stored media time instead of the raw input, so the phase is
    // computed with the same cycle that liveAnimationDuration reports.
    const double D = m_liveAnimationDuration.seconds();
    // Without a time scale there is no cycle to speak of: nothing moves.
    return std::isfinite(D) ? D : 0.0;
}

void LiveAnimation::updateStartPointForLiveAnimationWithTime(const MediaTime &time, const Inputs &inputs)
{
    const Motion motion = motionAt(inputs.index);
    // A rotation in place turns the layer about the pad's point: there is nothing to anchor.
    if (motion == Motion::None || liveanimation::isRotationInPlace(motion))
        return;
    // A time before the animation start counts as the start itself.
    const double t = std::max(liveanimation::secondsBetween(time, m_animationStart), 0.0);
    const double D = cycleSeconds(inputs.duration);
    const double u = phase(t, D, inputs.repeat);
    const QPointF pad = m_placement.padPoint();
    // Subtracting the offset undoes the addition made in animatedPoint. With the pad at x = 0.6
    // and a Move Right that has covered 0.2, the start point becomes 0.4, and the next render at
    // that time lands on 0.6 again.
    if (motion != Motion::OutsideMenu)
        m_startPoint = pad - offset(motion, u, D, inputs);
}

QPointF LiveAnimation::animatedPoint(const Inputs &inputs)
{
    // The path is tested before the menu index is looked at, so a selected motion has no effect on
    // the point while a path is set.
    if (m_currentPath) {
        // One pass along the path; the motions stand still.
        const double D = pathSeconds(*m_currentPath);
        // The stored duration is replaced by the path's own length, so its readers see the length
        // in force rather than the duration input.
        m_liveAnimationDuration = MediaTime::makeWithSeconds(D, m_timeScale);
        m_startPoint = duePathSample(liveanimation::secondsBetween(m_currentTime, m_animationStart));
        return m_startPoint;
    }
    const double D = cycleSeconds(inputs.duration);
    const Motion motion = motionAt(inputs.index);
    switch (motion) {
    case Motion::None:
        return startPointFollowsPad();
    case Motion::OutsideMenu:
        return {0, 0};
    default:
        break;
    }
    const double t = liveanimation::secondsBetween(m_currentTime, m_animationStart);
    // For an Unmoved item the offset is (0, 0), which leaves the point at the start point.
    return startPointInForce() + offset(motion, phase(t, D, inputs.repeat), D, inputs);
}

QPointF LiveAnimation::startPointInForce() const
{
    const EffectFrameValues *frame = EffectFrameValues::current();
    return frame && frame->startPoint ? *frame->startPoint : m_startPoint;
}

QPointF LiveAnimation::startPointFollowsPad()
{
    const QPointF pad = m_placement.padPoint();
    // A frame's own placement is the frame's alone: the start point the effect keeps (and
    // saves) is not moved by it.
    const EffectFrameValues *frame = EffectFrameValues::current();
    // The pad's point is returned either way; only the stored start point is protected from a
    // frame that places the effect itself.
    if (!frame || !frame->placesEffect())
        m_startPoint = pad;
    return pad;
}

AffineTransform LiveAnimation::affineTransformForRectSize(const Size &rectSize, const Size &backgroundSize,
                                                          const Inputs &inputs, double scale)
{
    const QPointF point = animatedPoint(inputs);
    const AffineTransform transform = m_placement.placeRect(point, rectSize, backgroundSize, scale);
    // Item 0 is "No animation" in both menus. The point then comes from the pad, so there is
    // nothing to send back to it.
    if (inputs.index != 0 || m_currentPath)
        giveFeedback(point);
    return transform;
}

void LiveAnimation::giveFeedback(QPointF point) const
{
    if (m_placement.filterHasBlockedParameters())
        return;
    m_placement.publishImageRect();
    m_placement.movePadTo(point);
}

// The search walks forward and stops at the first sample that lies later than `at`, so the times
// must be in ascending order. With samples at 0, 0.5 and 1 and `at` = 0.7, index 1 is found.
QPointF LiveAnimation::dueSample(const PathRecord &path, double at, bool resume, quint64 *lastPathIndex)
{
    const QList<MediaTime> &times = path.pathTimes;
    const quint64 count = quint64(times.size());
    quint64 first = 0;
    // Resuming suits times that only move forward. If `at` lies before the remembered sample, the
    // loop stops at once, the path's last point is returned and the index goes back to notFound,
    // so the following call searches from the beginning.
    if (resume && lastPathIndex && *lastPathIndex != notFound)
        first = *lastPathIndex;
    quint64 found = notFound;
    for (quint64 i = first; i < count; ++i) {
        // A time that is no number counts as zero, as a missing one does.
        double seconds = times.at(qsizetype(i)).seconds();
        if (!std::isfinite(seconds))
            seconds = 0;
        if (at < seconds)
            break;
        found = i;
    }
    if (resume && lastPathIndex)
        *lastPathIndex = found;
    const QList<QPointF> &points = path.pathPercentPoints;
    if (found == notFound)
        return points.isEmpty() ? QPointF() : points.last();
    // value() yields (0, 0) when the path has more times than points, where at() would require a
    // valid index.
    return points.value(qsizetype(found));
}

double LiveAnimation::pathSeconds(const PathRecord &path)
{
    if (path.pathTimes.isEmpty())
        return 0.0;
    const double seconds = path.pathTimes.last().seconds();
    return std::isfinite(seconds) ? seconds : 0.0;
}

QPointF LiveAnimation::duePathSample(double at)
{
    if (!m_currentPath)
        return {};
    // The remembered index is read and written only while the effect is blocked for an export.
    // Otherwise each call searches from the first sample, so the time may jump in either
    // direction.
    return dueSample(*m_currentPath, at, m_placement.filterHasBlockedParameters(), &m_lastPathIndex);
}

LiveAnimation::LayerPoint LiveAnimation::layerPoint(const Inputs &inputs)
{
    LayerPoint r;
    const double e = liveanimation::secondsBetween(m_currentTime, m_animationStart);
    r.cycle = cycleSeconds(inputs.duration);
    Motion motion = motionAt(inputs.index);
    // A cycle without length switches the motion off (a rotation would not turn either).
    if (!(r.cycle > 0))
        motion = Motion::None;
    r.acts = motion != Motion::None;
    if (motion == Motion::OutsideMenu) {
        r.point = QPointF(0, 0);
        return r;
    }
    // phase is called only with a cycle above 0 here, so its division is defined.
    const double u = r.acts ? phase(e, r.cycle, inputs.repeat) : 0.0;
    // The turn has to be set before the next branch returns, because a rotation in place leaves
    // through it with its point on the pad.
    r.turn = turn(motion, u, inputs);
    // Unmoved items take this branch too: here they follow the pad, whereas animatedPoint keeps
    // them at the start point.
    if (motion == Motion::None || !moves(motion)) {
        r.point = startPointFollowsPad();
        return r;
    }
    r.point = startPointInForce() + offset(motion, u, r.cycle, inputs);
    return r;
}

LiveAnimation::LayerPoint LiveAnimation::layerPathPoint(const Inputs &inputs)
{
    LayerPoint r;
    // Without a path the caller gets the default result: point (0, 0), no turn, no cycle and
    // `acts` false.
    if (!m_currentPath)
        return r;
    const double e = liveanimation::secondsBetween(m_currentTime, m_animationStart);
    r.cycle = pathSeconds(*m_currentPath);
    m_liveAnimationDuration = MediaTime::makeWithSeconds(r.cycle, m_timeScale);
    Motion motion = motionAt(inputs.index);
    // Every motion except the two rotations in place is dropped, including the rotations that
    // move, since the path already decides the position.
    if (!liveanimation::isRotationInPlace(motion) || !(r.cycle > 0))
        motion = Motion::None;
    r.acts = motion != Motion::None;
    // One pass: the path's repeat is always one, whatever the effect's.
    double t = e;
    // This matches phase with a repeat of one: on a path of 4 seconds an elapsed 5 gives 4, so the
    // layer stops turning when it reaches the end.
    if (r.acts)
        t = e >= r.cycle ? r.cycle : e - r.cycle * std::floor(e / r.cycle);
    r.point = duePathSample(r.acts ? t : e);
    // Storing the sample means that the layer's start point is the last path position used if the
    // path is taken away.
    m_startPoint = r.point;
    // For None the turn is 0, so a layer that only follows its path stays upright.
    r.turn = turn(motion, t, inputs);
    return r;
}

QList<bool> LiveAnimation::itemsEnabledWhenMenuOpens(int count, bool hasPath)
{
    // A negative count gives an empty list. Without a path every item starts enabled, with one
    // every item starts disabled.
    QList<bool> enabled(std::max(count, 0), !hasPath);
    if (hasPath && count > 0) {
        enabled[0] = true;
        // The bound check keeps shorter menus valid: with a path and a count of 5, only item 0 is
        // enabled.
        for (int k : liveanimation::kInPlaceRotations)
            if (k < count)
                enabled[k] = true;
    }
    return enabled;
}
