#pragma once

#include <QList>

#include "platform/image/PixelBuffer.h"
#include "platform/media/MediaTime.h"

class Filter;

// The steps of other subsystems that the frame loop and the preview step take part in: the
// object tracking takes the frames while it records, the keyframes set each effect's values
// for the frame, and the compositing rectangles follow the effects that move.
class PreviewNeighbours
{
public:
    virtual ~PreviewNeighbours() = default;

    // While the tracking records, every pulled frame goes to it instead of the preview;
    // true when it took the frame.
    virtual bool isTrackingFrames() const = 0;
    virtual bool processTrackingPixelBuffer(const PixelBufferRef &buffer, const MediaTime &time) = 0;
    // The output's change callbacks are ignored while the pointer hovers the timeline.
    virtual bool outputChangesAreIgnored() const = 0;

    // The per-frame keyframe step for one effect (preview NO, export YES).
    virtual void applyKeyFramesToFilter(Filter *filter, const MediaTime &time, bool isSaving) = 0;
    virtual void updateCompositingRectForFilter(Filter *filter) = 0;
    virtual void updateCompositingFilterRectsForTimeChangingFilters(const QList<Filter *> &filters) = 0;
    virtual void updateCompositingFilterRectsForTimeChanging() = 0;
};
