#pragma once

#include "model/FilterEntry.h"

class Filter;
class QAbstractButton;
class QScrollArea;
class TimelineView;

// What the views of the media-bearing effects ask of the window: the chain, the timeline
// with its scroll view and button, whether the composition is being edited, and the cut
// editor on an effect's own video. The window's controller is the host.
class MediaViewHost
{
public:
    // The chain's entries ("allFilters").
    virtual const ObjectValues &mediaViewChain() const = 0;
    // The timeline, its scroll view and the button that shows it; null before the window has them.
    virtual TimelineView *mediaViewTimeline() const = 0;
    virtual QScrollArea *mediaViewTimelineScrollView() const = 0;
    virtual QAbstractButton *mediaViewTimelineButton() const = 0;
    // Whether the composition is being edited (the effects' frames are not to be shown then).
    virtual bool mediaViewCompositionIsWorking() const = 0;
    // The cut editor on an effect's own video.
    virtual void addAccurateCutVideoFilter(Filter *filter) = 0;
    virtual void setCutEditorCurrentFilter(Filter *filter, bool framesRelativeToFilter) = 0;

protected:
    ~MediaViewHost() = default;
};
