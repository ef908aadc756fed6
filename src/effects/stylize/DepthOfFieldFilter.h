#pragma once

#include <optional>

#include "model/VideoPlacement.h"
#include "model/capabilities/ParameterSnapshotFilter.h"
#include "model/capabilities/PlacedFilter.h"
#include "model/capabilities/PositionPadFilter.h"
#include "effects/stylize/StylizeFilter.h"

// "Depth of Field": the built-in depth of field, whose in-focus line the user places on the
// video with the panel's position pad and turns with "inputRotation" (degrees; 0 puts the
// line's second point straight above the first). Each axis of the direction is scaled by its
// own frame dimension, so off the axes the line's on-screen angle follows the frame's
// aspect ratio.
//
// For an export the effect keeps its picture rectangle and drawing size in a snapshot and
// renders for the export's frame size; the pad's point is a fraction of the frame, so the
// line sits at the same place relative to the frame. Main thread only.
class DepthOfFieldFilter : public StylizeFilter,
                           public PlacedFilter,
                           public PositionPadFilter,
                           public ParameterSnapshotFilter
{
    Q_OBJECT
public:
    DepthOfFieldFilter();
    static void registerFilter();

    Image outputImage() const override;

    // Centres a rectangle of `rectSize` on the pad's point of a background of
    // `backgroundSize`; sets the picture rectangle and returns the translation.
    AffineTransform affineTransformForRectSize(const Size &rectSize, const Size &backgroundSize) const;
    // The built-in's two points for the frame size and the pad's point, in pixels.
    std::pair<Point, Point> focusPoints() const;

    // PlacedFilter
    Rect imageRect() const override { return m_placement.imageRect(); }
    QObject *mousePositionView() const override { return m_placement.mousePositionView(); }
    void setPositionDictionary(const VideoRectangleEntryRef &entry) override { m_placement.setPositionDictionary(entry); }

    void setMousePositionView(QObject *pad) override { m_placement.setMousePositionView(pad); }
    void setImageRect(const Rect &rect) override { m_placement.setImageRect(rect); }
    Size drawingSize() const { return m_placement.drawingSize(); }
    bool filterHasBlockedParameters() const { return m_placement.filterHasBlockedParameters(); }
    VideoRectangleEntryRef positionDictionary() const { return m_placement.positionDictionary(); }

    // ParameterSnapshotFilter
    void copyFilterParameters() override;
    void restoreFilterParameters() override;
    void setFilterHasBlockedParameters(bool blocked) override { m_placement.setFilterHasBlockedParameters(blocked); }
    void setDrawingSize(const Size &size) override { m_placement.setDrawingSize(size); }

    struct Parameters
    {
        Rect imageRect;
        Size drawingSize;
    };
    const std::optional<Parameters> &depthOfFieldFilterParameters() const { return m_parameters; }

private:
    // Rendering places the picture: the rectangle is kept current as a side effect.
    mutable VideoPlacement m_placement;
    std::optional<Parameters> m_parameters;
};
