#pragma once

#include <QPointF>
#include <QStringList>

#include <limits>

#include "model/PathRecord.h"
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
// The menu is a parameter: the standard one has 13 items; the layer effects (a picture or
// second video laid over the frame, a text) have 23, ten rotations inserted before
// "Rebound", which turn the layer about its own centre, in place or while it moves. This
// component knows the motions by their titles and leaves the point at the start point for a
// title it does not know.
//
// An effect may follow a drawn path instead: the point is then the last sample of the path
// whose time is not after the time elapsed since the effect's start (the path's last point
// before the first sample), without interpolation; during an export the search resumes at
// the sample the previous frame used (`lastPathIndex`), so that a whole export visits each
// sample about once. A path switches the motions off; the layer family keeps only its two
// rotations in place. Main thread only: placing moves the position pad.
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
        // The rotations of the layer menu: in place, or while moving as the move of the
        // same direction does.
        RotateClockwise,
        RotateCounterclockwise,
        RotateRightClockwise,
        RotateRightCounterclockwise,
        RotateLeftClockwise,
        RotateLeftCounterclockwise,
        RotateUpClockwise,
        RotateUpCounterclockwise,
        RotateDownClockwise,
        RotateDownCounterclockwise,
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
    // The 23 items of the layer effects.
    static const QStringList &layerMenu();
    static QString menuTitle() { return QStringLiteral("Live Animation Filter"); }

    explicit LiveAnimation(QStringList menuItems = standardMenu());
    // The layer effects' component: their menu, and their rules, in which a cycle without
    // length switches the motion off (the point stays on the pad) where the standard one
    // holds the motion at its start.
    static LiveAnimation forLayers();
    bool followsLayerRules() const { return m_layerRules; }

    Motion motionAt(quint64 index) const;
    // The move a motion makes: a rotation with a move makes that move, a rotation in place
    // none, every other motion its own.
    static Motion movementOf(Motion motion);
    // Whether the motion moves the point (a rotation in place turns the layer only).
    static bool moves(Motion motion);
    // The turn of the layer in radians at phase u (clockwise rotations turn by −2π·s,
    // counterclockwise ones by +2π·s); 0 for the motions without a turn.
    static double turn(Motion motion, double u, const Inputs &inputs);

    // The cycle phase u in seconds for an elapsed time t: D once `repeat` cycles of D have
    // passed, else the time since the current cycle began.
    static double phase(double elapsed, double cycle, double repeat);
    // The offset from the start point of `motion` at phase u of a cycle of D seconds (a
    // rotation's is that of its move).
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
    // moved to P. Returns the transform: the translation, times `scale` for the effects that
    // magnify their picture about the point.
    AffineTransform affineTransformForRectSize(const Size &rectSize, const Size &backgroundSize,
                                               const Inputs &inputs, double scale = 1);

    // The animated point at the current time: the start point plus the motion's offset, or
    // with a path the due sample (which also becomes the start point).
    QPointF animatedPoint(const Inputs &inputs);

    // ---- Path following ----------------------------------------------------------------
    // The platform's not-found index: no sample used yet.
    static constexpr quint64 notFound = quint64(std::numeric_limits<qint64>::max());
    PathRecordRef currentPath() const { return m_currentPath; }
    void setCurrentPath(const PathRecordRef &path) { m_currentPath = path; }
    quint64 lastPathIndex() const { return m_lastPathIndex; }
    void setLastPathIndex(quint64 index) { m_lastPathIndex = index; }
    // The sample of `path` due `at` seconds after its start: the last one whose time is not
    // after it, else the path's last point ((0, 0) for a path without points). With
    // `resume` the search starts at *lastPathIndex (unless that is notFound) and leaves there
    // the index it found, notFound when none.
    static QPointF dueSample(const PathRecord &path, double at, bool resume, quint64 *lastPathIndex);
    // The path's duration: the time of its last sample (0 without samples).
    static double pathSeconds(const PathRecord &path);

    // ---- The layer family's placement -----------------------------------------------------
    struct LayerPoint
    {
        QPointF point;      // P, before the layer's own offsets
        double turn = 0;    // radians, about the layer's centre
        double cycle = 0;   // D: the cycle, or with a path its duration
        bool acts = false;  // a motion other than "No animation" acts (the end waits for it)
    };
    // The point of the layer at the current time, without a path: the pad's point for no
    // motion, a rotation in place or a cycle without length (the start point follows it);
    // else the start point plus the motion's offset, turned for the rotations.
    LayerPoint layerPoint(const Inputs &inputs);
    // With the current path: the due sample (it becomes the start point); only the two
    // rotations in place act, turning the layer while the path runs.
    LayerPoint layerPathPoint(const Inputs &inputs);
    // What the video view and the pad are shown, unless an export blocks it: the picture
    // rectangle in the rectangle entry and the point on the pad.
    void giveFeedback(QPointF point) const;

    // The live menu's items enabled as it opens: every one without a path; with a path only
    // "No animation" and the two rotations in place (items 0, 11 and 12 of the layer menu).
    static QList<bool> itemsEnabledWhenMenuOpens(int count, bool hasPath);

private:
    // The start point the render places by: a frame's own (EffectFrameValues), else the
    // effect's.
    QPointF startPointInForce() const;
    // Without a motion the point is the pad's, and the start point follows it (unless a
    // frame places the effect by its own values).
    QPointF startPointFollowsPad();
    // The point of a path at the elapsed time `at`, resuming during an export.
    QPointF duePathSample(double at);

    QStringList m_menuItems;
    bool m_layerRules = false;
    PathRecordRef m_currentPath;
    quint64 m_lastPathIndex = notFound;
    QStringList m_liveMenu;
    QPointF m_startPoint;
    MediaTime m_liveAnimationDuration;
    MediaTime m_animationStart;
    MediaTime m_animationEnd;
    MediaTime m_currentTime;
    int32_t m_timeScale = 0;
    VideoPlacement m_placement;
};
