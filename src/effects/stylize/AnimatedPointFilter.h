#pragma once

#include <optional>

#include "model/LiveAnimation.h"
#include "model/capabilities/AnimationTimeFilter.h"
#include "model/capabilities/CurrentTimeFilter.h"
#include "model/capabilities/LiveAnimationFilter.h"
#include "model/capabilities/ParameterSnapshotFilter.h"
#include "model/capabilities/PlacedFilter.h"
#include "model/capabilities/PositionPadFilter.h"
#include "model/capabilities/StartPointFilter.h"
#include "platform/image/Filter.h"

// An effect drawn around a point of the frame that its position pad sets and a live
// animation of the 13-item menu moves (the light generators, the distortion, the vignette,
// the masked variable blur): its times, its start point, its picture rectangle in pixels of
// `drawingSize` (the preview's size while editing, the export's while an export renders it)
// and what the panel, the chain and the export set on it. The members place their picture
// through the live animation's placement on every render.
//
// An export keeps the picture rectangle, the time and the drawing size in a snapshot;
// taking and giving it back both restart a path's search at its first sample. The start
// point and the inputs are fractions and stay. Main thread only: rendering moves the
// position pad while an animation runs.
class AnimatedPointFilter : public Filter,
                            public CurrentTimeFilter,
                            public AnimationTimeFilter,
                            public LiveAnimationFilter,
                            public PlacedFilter,
                            public StartPointFilter,
                            public PositionPadFilter,
                            public ParameterSnapshotFilter
{
    Q_OBJECT
public:
    // Whether `currentTime` lies in [animationStart, animationEnd] (both ends inside).
    bool isInTimeRange() const;

    // The live animation
    void createLiveMenu() override { m_live.createLiveMenu(); }
    QStringList liveMenu() const override { return m_live.liveMenu(); }
    void updateStartPointForLiveAnimationWithTime(const MediaTime &time) override;

    // Times
    using CurrentTimeFilter::setCurrentTime;
    void setCurrentTime(const MediaTime &time) override { m_live.setCurrentTime(time); }
    MediaTime currentTime() const override { return m_live.currentTime(); }
    void setAnimationStart(const MediaTime &start) override { m_live.setAnimationStart(start); }
    void setAnimationEnd(const MediaTime &end) override { m_live.setAnimationEnd(end); }
    MediaTime animationStart() const override { return m_live.animationStart(); }
    MediaTime animationEnd() const { return m_live.animationEnd(); }
    MediaTime liveAnimationDuration() const { return m_live.liveAnimationDuration(); }
    void setLiveAnimationDuration(const MediaTime &duration) override { m_live.setLiveAnimationDuration(duration); }
    int32_t timeScale() const { return m_live.timeScale(); }
    void setTimeScale(int32_t scale) override { m_live.setTimeScale(scale); }

    // Placement
    QPointF startPoint() const override { return m_live.startPoint(); }
    void setStartPoint(QPointF point) override { m_live.setStartPoint(point); }
    Rect imageRect() const override { return m_live.placement().imageRect(); }
    void setImageRect(const Rect &rect) override { m_live.placement().setImageRect(rect); }
    QObject *mousePositionView() const override { return m_live.placement().mousePositionView(); }
    void setMousePositionView(QObject *pad) override { m_live.placement().setMousePositionView(pad); }
    void setPositionDictionary(const VideoRectangleEntryRef &entry) override
    {
        m_live.placement().setPositionDictionary(entry);
    }
    VideoRectangleEntryRef positionDictionary() const { return m_live.placement().positionDictionary(); }
    Size drawingSize() const { return m_live.placement().drawingSize(); }
    void setDrawingSize(const Size &size) override { m_live.placement().setDrawingSize(size); }
    bool filterHasBlockedParameters() const { return m_live.placement().filterHasBlockedParameters(); }
    void setFilterHasBlockedParameters(bool blocked) override
    {
        m_live.placement().setFilterHasBlockedParameters(blocked);
    }
    quint64 lastPathIndex() const { return m_live.lastPathIndex(); }
    void setLastPathIndex(quint64 index) { m_live.setLastPathIndex(index); }

    // Export
    void copyFilterParameters() override;
    void restoreFilterParameters() override;
    struct Parameters
    {
        Rect imageRect;
        MediaTime currentTime;
        Size drawingSize;
    };
    const std::optional<Parameters> &filterParameters() const { return m_parameters; }

protected:
    AnimatedPointFilter() = default;
    // Rendering places the picture: the placement, the start point and the cycle length
    // are kept current as a side effect.
    LiveAnimation &live() const { return m_live; }

private:
    mutable LiveAnimation m_live;
    std::optional<Parameters> m_parameters;
};
