#pragma once

#include <QString>

#include <cstdint>

#include "platform/media/TimeRange.h"

// What the frames strip's controller asks of its window beyond the playback's clock and
// transport (PlaybackClock, PlaybackTransport) and its views (WindowOutlets): the strip's
// time conversion, the handles' range and the marker-name popover. The window implements it above this layer; tests fake it. Main thread only.
class FramesStripHost
{
public:
    virtual ~FramesStripHost();

    // Composition seconds at a fraction of the strip's width (0 at or below 0, the strip's
    // whole duration at or above 1).
    virtual double timeInFramesViewForPercent(double fraction) const = 0;
    // Places both handles of the strip's overlay at the range's ends.
    virtual void updateFramesMarkerLayerWithTimeRange(const TimeRange &range) = 0;

    // Where the marker-name popover opens: under the position slider, or above the
    // timeline area or the strip while the precision editor's popover is shown.
    enum class MarkerNameAnchor { VideoSlider, TimelineBackground, ScrollViewInWindow };
    virtual bool accurateCompositionPopoverIsShown() const = 0;
    // Empties or fills the marker-name field with `name` and shows its popover.
    virtual void showMarkerNamePopover(const QString &name, MarkerNameAnchor anchor) = 0;
};
