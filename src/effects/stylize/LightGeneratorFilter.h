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

// Sunbeams, lens flare ("LenticularHalo") and star shine: one of the built-in light
// generators drawn at a point of the frame, sized from the frame's shorter side
// ("inputRadius" is the fraction), and laid over the frame; the light adds to the picture
// and the result keeps the frame's extent. The point comes from the position pad or moves
// by a live animation. Outside the effect's time range (its ends inside) the frame passes
// unchanged.
//
// The members differ only in their generator, the generator inputs they offer, and two
// details: sunbeams and lens flare turn their striations at "inputTime" × half the frame's
// composition time in seconds, and the star's cross angle reaches the generator negated.
//
// An export keeps the picture rectangle, the time and the drawing size in a snapshot and
// renders for its own frame size; the start point and the inputs are fractions and stay.
// Main thread only: rendering moves the position pad while an animation runs.
class LightGeneratorFilter : public Filter,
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
    enum class Kind { Sunbeams, LenticularHalo, StarShine };

    struct Member
    {
        Kind kind;
        const char *className;
        const char *displayName;
        const char *generator;
        const char *radiusKey;          // the generator's own radius
        QStringList generatorKeys;      // the generator inputs offered, in panel order
    };
    static const QList<Member> &members();
    static void registerGenerators();

    explicit LightGeneratorFilter(const Member &member);

    QStringList inputKeys() const override;
    QVariantMap customAttributes() const override;
    Image outputImage() const override;

    // The live animation and the placement of the light.
    void createLiveMenu() override { m_live.createLiveMenu(); }
    QStringList liveMenu() const override { return m_live.liveMenu(); }
    AffineTransform affineTransformForRectSize(const Size &rectSize, const Size &backgroundSize);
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
    bool filterHasBlockedParameters() const { return m_live.placement().filterHasBlockedParameters(); }

    // Export
    void copyFilterParameters() override;
    void restoreFilterParameters() override;
    void setFilterHasBlockedParameters(bool blocked) override
    {
        m_live.placement().setFilterHasBlockedParameters(blocked);
    }
    void setDrawingSize(const Size &size) override { m_live.placement().setDrawingSize(size); }

    struct Parameters
    {
        Rect imageRect;
        MediaTime currentTime;
        Size drawingSize;
    };
    const std::optional<Parameters> &filterParameters() const { return m_parameters; }

    // Places the light for the drawing size and the current time and gives the generator's
    // values for it: the offered inputs, the time, the radius and the centre in pixels.
    QVariantMap generatorValues() const;

private:
    Member m_member;
    // Rendering places the light: the placement and the animation's duration are kept
    // current as a side effect.
    mutable LiveAnimation m_live;
    std::optional<Parameters> m_parameters;
};
