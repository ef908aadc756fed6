#pragma once

#include <optional>

#include "effects/geometry/GeometryFilter.h"
#include "model/VideoPlacement.h"
#include "model/capabilities/ParameterSnapshotFilter.h"
#include "model/capabilities/PlacedFilter.h"
#include "model/capabilities/PositionPadFilter.h"

// The zoom blur and the transform: effects placed at the point of their panel's position
// pad (or of their rectangle dragged on the video), which record the rectangle they cover
// on every render. An export keeps the rectangle and the drawing size in a snapshot while
// the effect draws for the export's frame size, and gives both back afterwards. Main thread
// only.
class PadPlacedFilter : public GeometryFilter,
                        public PlacedFilter,
                        public PositionPadFilter,
                        public ParameterSnapshotFilter
{
    Q_OBJECT
public:
    Rect imageRect() const override { return m_placement.imageRect(); }
    void setImageRect(const Rect &rect) override { m_placement.setImageRect(rect); }
    QObject *mousePositionView() const override { return m_placement.mousePositionView(); }
    void setMousePositionView(QObject *pad) override { m_placement.setMousePositionView(pad); }
    void setPositionDictionary(const VideoRectangleEntryRef &entry) override { m_placement.setPositionDictionary(entry); }
    Size drawingSize() const { return m_placement.drawingSize(); }
    void setDrawingSize(const Size &size) override { m_placement.setDrawingSize(size); }
    bool filterHasBlockedParameters() const { return m_placement.filterHasBlockedParameters(); }
    void setFilterHasBlockedParameters(bool blocked) override { m_placement.setFilterHasBlockedParameters(blocked); }

    // A second copy replaces the first; a restore without one changes nothing.
    void copyFilterParameters() override;
    void restoreFilterParameters() override;

    struct Parameters
    {
        Size drawingSize;
        Rect imageRect;
    };
    const std::optional<Parameters> &filterParameters() const { return m_parameters; }

protected:
    using GeometryFilter::GeometryFilter;
    VideoPlacement &placement() const { return m_placement; }

private:
    // Rendering records the rectangle.
    mutable VideoPlacement m_placement;
    std::optional<Parameters> m_parameters;
};
