#pragma once

#include <QPointF>
#include <QStringList>

#include "model/VideoPlacement.h"
#include "platform/image/AffineTransform.h"
#include "platform/image/Geometry.h"
#include "platform/media/MediaTime.h"

class Filter;

// The live animation of an effect placed on the video: the effect moves its point by
// itself with one of the motions of its "Live Animation Filter" menu, cycling with a
// duration and a repeat count, at a speed with an acceleration; circles start at an angle
// and circles, spirals, the rebound and the spring have a radius. This is also where the
// point is turned into the effect's picture rectangle on every render, and where the start
// point is worked back from the pad when the user picks a motion or drags the pad, so that
// the effect passes through the pad's point at that moment instead of jumping.
//
// Points are fractions of the frame (x of the width, y of the height, origin bottom-left);
// a circle of radius R is therefore an ellipse with the frame's aspect ratio. Times are
// media times; the cycle length is the duration input in whole units of `timeScale`.
//
// The menu is a parameter: the standard one has 13 items; a family with a longer menu
// (rotations inserted before "Rebound") passes its own titles, and this component moves
// the point only for the items it knows by title, leaving the point at the start point for
// the others. Main thread only: placing moves the position pad.
class LiveAnimation
{
public:
    enum class Motion {
        None,
        MoveRight,
        MoveLeft,
        MoveUp,
        MoveDown,
        ClockwiseCircle,
        CounterclockwiseCircle,
        ClockwiseSpiral,
        CounterclockwiseSpiral,
        ReversedClockwiseSpiral,
        ReversedCounterclockwiseSpiral,
        Rebound,
        Spring,
        // An item of a longer menu that this component does not move by.
        Unmoved,
        // An index past the menu: the picture is centred on the frame's origin.
        OutsideMenu,
    };

    // The animation inputs of the effect, read as the effect stores them (floats; the index
    // as an unsigned integer; an empty input reads as 0).
    struct Inputs
    {
        quint64 index = 0;
        float duration = 0, repeat = 0, speed = 0, acceleration = 0, circleStart = 0, circleRadius = 0;
    };
    static Inputs inputsOf(const Filter &effect);

    static const QStringList &standardMenu();
    static QString menuTitle() { return QStringLiteral("Live Animation Filter"); }

    explicit LiveAnimation(QStringList menuItems = standardMenu());

    Motion motionAt(quint64 index) const;

    // The cycle phase u in seconds for an elapsed time t: D once `repeat` cycles of D have
    // passed, else the time since the current cycle began.
    static double phase(double elapsed, double cycle, double repeat);
    // The offset from the start point of `motion` at phase u of a cycle of D seconds.
    static QPointF offset(Motion motion, double u, double cycle, const Inputs &inputs);

    // Builds the menu once (its titles); the panel shows it in its "Live Animation" pop-up.
    void createLiveMenu();
    const QStringList &liveMenu() const { return m_liveMenu; }

    QPointF startPoint() const { return m_startPoint; }
    void setStartPoint(QPointF point) { m_startPoint = point; }
    MediaTime liveAnimationDuration() const { return m_liveAnimationDuration; }
    void setLiveAnimationDuration(const MediaTime &duration) { m_liveAnimationDuration = duration; }
    MediaTime animationStart() const { return m_animationStart; }
    void setAnimationStart(const MediaTime &time) { m_animationStart = time; }
    MediaTime animationEnd() const { return m_animationEnd; }
    void setAnimationEnd(const MediaTime &time) { m_animationEnd = time; }
    MediaTime currentTime() const { return m_currentTime; }
    void setCurrentTime(const MediaTime &time) { m_currentTime = time; }
    int32_t timeScale() const { return m_timeScale; }
    void setTimeScale(int32_t scale) { m_timeScale = scale; }

    VideoPlacement &placement() { return m_placement; }
    const VideoPlacement &placement() const { return m_placement; }

    // The cycle length D in seconds: the duration input as a media time in `timeScale`
    // units, which is stored as `liveAnimationDuration` (0 when it has no length).
    double cycleSeconds(float duration);

    // The inverse: sets the start point so that the animated point at `time` is the pad's.
    // Nothing for "No animation"; the start point stays for an index past the motions.
    void updateStartPointForLiveAnimationWithTime(const MediaTime &time, const Inputs &inputs);

    // The placement of every render: the animated point P (the pad's point without a
    // motion, which then also becomes the start point), the picture of `rectSize` centred
    // on it in a frame of `backgroundSize`, and, while a motion runs and the effect is not
    // blocked for an export, the rectangle published to the video view and the pad's dot
    // moved to P. Returns the translation.
    AffineTransform affineTransformForRectSize(const Size &rectSize, const Size &backgroundSize,
                                               const Inputs &inputs);

    // The animated point at the current time (the start point plus the motion's offset).
    QPointF animatedPoint(const Inputs &inputs);

private:
    QStringList m_menuItems;
    QStringList m_liveMenu;
    QPointF m_startPoint;
    MediaTime m_liveAnimationDuration;
    MediaTime m_animationStart;
    MediaTime m_animationEnd;
    MediaTime m_currentTime;
    int32_t m_timeScale = 0;
    VideoPlacement m_placement;
};
